// The Add/Remove entries of applications that setup INI files install: binding them to the device
// they came with.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

BOOL KINIFile::SetupUninstallAppWithDevice(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs,
                                           LPCSTR pszProcessName, LPCSTR pszDriverPath, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::SetupUninstallAppWithDevice : pszUninstallRoot = %s, pszDisplayName = %s", pszUninstallRoot,
              pszDisplayName);
    (void)pszUninstallArgs;
    (void)pszProcessName;
    (void)pszDriverPath;
    (void)dwFlags;
    // Not built yet: no entry is bound.
    _log.Failure("the Add/Remove binding is not available, no binding: nothing done");
    _log.Exit("KINIFile::SetupUninstallAppWithDevice : bRetVal = 0");
    return FALSE;
}
