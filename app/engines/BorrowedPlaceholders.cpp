// Stand-ins for members that other parts of the program provide and this build does not have
// yet: each logs that it did nothing and reports failure.
#include "app/engines/UninstallEngineCalls.h"

#include "foundation/log/LogScope.h"

BOOL DeleteUninstallerInfo(LPCSTR pszDeviceFilter)
{
    LOG_SCOPE("KUninstall::DeleteUninstallerInfo : %s", pszDeviceFilter != NULL ? pszDeviceFilter : "");
    _log.Failure("the uninstall engine is not available in this build: nothing done");
    return FALSE;
}

void DeleteSavedInstallInfo(SETUP_PARMS*)
{
    LOG_SCOPE("CUninstall::DeleteSavedInstallInfo");
    _log.Failure("the uninstall engine is not available in this build: nothing done");
}
