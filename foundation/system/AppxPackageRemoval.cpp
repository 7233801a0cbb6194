// Building the UWP package removal commands.
#include "foundation/system/AppxPackageRemoval.h"

#include "foundation/system/SystemTools.h"

// Builds, without running them, the program path and arguments that remove a UWP package, through
// PowerShell or, for a provisioned package, through DISM. Both builders check the name before they
// look up the tool and write csArgs last, so csArgs keeps its old content when they return FALSE.
#define POWERSHELL_TOOL "WindowsPowerShell\\v1.0\\powershell.exe"
#define DISM_TOOL "dism.exe"

BOOL IsAppxPackageFullName(LPCSTR pszName)
{
    if (pszName == NULL || *pszName == '\0')
        return FALSE;
    for (LPCSTR psz = pszName; *psz != '\0'; ++psz) {
        const char ch = *psz;
        const BOOL bAllowed = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                              ch == '.' || ch == '-' || ch == '_';
        if (!bAllowed)
            return FALSE;
    }
    return TRUE;
}

BOOL BuildRemoveAppxPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs)
{
    if (!IsAppxPackageFullName(pszName) || !GetSystemToolPath(POWERSHELL_TOOL, csProgram))
        return FALSE;
    // The name stands in single quotes inside a double-quoted command. IsAppxPackageFullName
    // admits neither quotes nor blanks, so the name cannot end the quoting early.
    csArgs = CString("-Command \"Remove-AppxPackage -Package '") + pszName + "'\"";
    return TRUE;
}

BOOL BuildRemoveProvisionedAppxCommand(LPCSTR pszName, CString& csProgram, CString& csArgs)
{
    if (!IsAppxPackageFullName(pszName) || !GetSystemToolPath(DISM_TOOL, csProgram))
        return FALSE;
    csArgs = CString("/online /remove-provisionedappxpackage /packagename:") + pszName;
    return TRUE;
}
