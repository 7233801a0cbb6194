// Stand-ins for members that other parts of the program provide and this build does not have
// yet: each logs that it did nothing and reports failure.
#include "app/CSetupApp.h"
#include "app/UninstallEngineCalls.h"

#include "foundation/log/LogScope.h"

void CSetupApp::ISVerifyVersion()
{
    LOG_SCOPE("CSetupApp::ISVerifyVersion");
    _log.Failure("the InstallShield version check is not available in this build: nothing done");
}

void CSetupApp::ISVerifyIfHWPluggedIn()
{
    LOG_SCOPE("CSetupApp::ISVerifyIfHWPluggedIn");
    _log.Failure("the InstallShield device check is not available in this build: nothing done");
}

void CSetupApp::DoISRefreshARWindows()
{
    LOG_SCOPE("CSetupApp::DoISRefreshARWindows");
    _log.Failure("the InstallShield window refresh is not available in this build: nothing done");
}

void CSetupApp::WriteISSetupLogResult()
{
    LOG_SCOPE("CSetupApp::WriteISSetupLogResult");
    _log.Failure("the InstallShield silent result is not available in this build: nothing done");
}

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
