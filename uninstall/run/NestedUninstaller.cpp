// The nested uninstalls: each builds an engine of its own on the outer run's parameters, so that
// the device list it collects is the target device's alone and goes with it.
#include "uninstall/run/NestedUninstaller.h"

#include "foundation/log/LogScope.h"
#include "uninstall/run/CUninstall.h"

BOOL CNestedUninstaller::UninstallForOuterRun(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CNestedUninstaller :: UninstallForOuterRun : %s", pSetupParms->csUninstallDeviceID.GetString());
    CUninstall uninstall(pSetupParms);
    uninstall.SetupUninstallEnviroment(pSetupParms);
    const BOOL bRetVal = uninstall.Uninstall(pSetupParms);
    _log.Exit("CNestedUninstaller :: UninstallForOuterRun : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CNestedUninstaller::UninstallUnpluggedDeviceForOuterRun(SETUP_PARMS* pSetupParms, const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CNestedUninstaller :: UninstallUnpluggedDeviceForOuterRun : %s", DeviceData.csDeviceID.GetString());
    CUninstall uninstall(pSetupParms);
    _DEVICE_DATA device = DeviceData;
    uninstall.UninstallUnpluggedDevice(pSetupParms, &device);
    // The removal reports nothing of its own: each step logs what it could not do.
    return TRUE;
}

namespace {

CNestedUninstaller g_NestedUninstaller;

} // namespace

void RegisterUninstallEngineServices(BOOL bRegister)
{
    if (bRegister)
        RegisterNestedUninstaller(&g_NestedUninstaller);
    else if (GetNestedUninstaller() == &g_NestedUninstaller)
        RegisterNestedUninstaller(nullptr);
}
