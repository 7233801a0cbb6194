// The clean-up calls of the end of a run into the uninstall engine: the saved install record goes
// through the application object's engine; the uninstaller entries' removal that the self-deleting
// copy asks for is not part of this build yet and logs that it did nothing.
#include "app/engines/UninstallEngineCalls.h"

#include "foundation/log/LogScope.h"
#include "uninstall/run/CUninstall.h"

BOOL DeleteUninstallerInfo(LPCSTR pszDeviceFilter)
{
    LOG_SCOPE("KUninstall::DeleteUninstallerInfo : %s", pszDeviceFilter != NULL ? pszDeviceFilter : "");
    _log.Failure("the uninstaller entries' removal is not available in this build: nothing done");
    return FALSE;
}

void DeleteSavedInstallInfo(SETUP_PARMS* pSetupParms)
{
    if (pSetupParms->pUninstall != NULL) {
        pSetupParms->pUninstall->DeleteSavedInstallInfo();
        return;
    }
    LOG_SCOPE("CUninstall::DeleteSavedInstallInfo");
    _log.Failure("no uninstall engine is registered: nothing done");
}
