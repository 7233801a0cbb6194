// The clean-up calls of the end of a run into the uninstall engine: the saved install record goes
// through the application object's engine; the self-deleting copy removes the uninstaller's
// Add/Remove entries with the engine's stateless helper.
#include "app/engines/UninstallEngineCalls.h"

#include "foundation/log/LogScope.h"
#include "uninstall/alternate/KUninstall.h"
#include "uninstall/run/CUninstall.h"

BOOL DeleteUninstallerInfo(LPCSTR pszDeviceFilter)
{
    KUninstall().DeleteUninstallerInfo(pszDeviceFilter);
    return TRUE;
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
