// Building the UWP package removal commands.
#include "foundation/system/UWPPackageCommands.h"

#include "foundation/system/SystemTools.h"

#include <cctype>
#include <cstring>

// Checks package names and builds the program path and argument text of two removal commands,
// without starting anything. Both builders run the name check first and then look up the tool.
BOOL IsUWPPackageFullName(LPCSTR pszName)
{
    if (pszName == NULL)
        return FALSE;
    const size_t cch = std::strlen(pszName);
    if (cch == 0 || cch > static_cast<size_t>(UWP_PACKAGE_NAME_MAX))
        return FALSE;
    for (size_t i = 0; i < cch; ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        const unsigned char c = static_cast<unsigned char>(pszName[i]);
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return FALSE;
    }
    return TRUE;
}

BOOL BuildRemoveAppxPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs)
{
    if (!IsUWPPackageFullName(pszName) || !GetSystemToolPath(UWP_POWERSHELL_TOOL, csProgram))
        return FALSE;
    // Quotes and spaces do not pass the name check, so the name cannot end the single-quoted
    // literal or the -Command text.
    csArgs = CString("-NoProfile -NonInteractive -Command \"Remove-AppxPackage -Package '") + pszName + "'\"";
    return TRUE;
}

BOOL BuildRemoveProvisionedPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs)
{
    if (!IsUWPPackageFullName(pszName) || !GetSystemToolPath(UWP_DISM_TOOL, csProgram))
        return FALSE;
    csArgs = CString("/online /remove-provisionedappxpackage /packagename:") + pszName;
    return TRUE;
}
