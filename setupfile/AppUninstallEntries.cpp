// The Add/Remove entries of the applications that setup INI files install, bound to their device.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

BOOL KINIFile::SetupUninstallAppWithDevice(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs,
                                           LPCSTR pszProcessName, LPCSTR pszDriverPath, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::SetupUninstallAppWithDevice : pszUninstallRoot = %s, pszDisplayName = %s",
              pszUninstallRoot != NULL ? pszUninstallRoot : "", pszDisplayName != NULL ? pszDisplayName : "");
    (void)pszUninstallArgs;
    (void)pszProcessName;
    (void)pszDriverPath;
    (void)dwFlags;
    _log.Failure("no binding of Add/Remove entries yet: nothing done");
    return FALSE;
}
