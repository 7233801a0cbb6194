// The registry of the engine's two services from above.
#include "setupfile/engine/EngineServices.h"

#include "foundation/log/LogScope.h"
#include "setupfile/engine/UpgradeFW.h"

namespace {

// Holds one pointer for each service and looks at it when a call comes in, so a registration or
// withdrawal acts from the next call on. The two services differ when nothing is registered: the
// INF directive fails, while the firmware upgrade goes to DefaultFirmwareUpgrader. The pointers
// are not owned, and nothing here deletes the objects.
IInfDirectiveInstaller* g_pInfDirectiveInstaller = NULL;
IFirmwareUpgrader* g_pFirmwareUpgrader = NULL;

} // namespace

void RegisterInfDirectiveInstaller(IInfDirectiveInstaller* pInstaller)
{
    g_pInfDirectiveInstaller = pInstaller;
}

void RegisterFirmwareUpgrader(IFirmwareUpgrader* pUpgrader)
{
    g_pFirmwareUpgrader = pUpgrader;
}

namespace {

IFirmwareUpgrader& FirmwareUpgrader()
{
    return g_pFirmwareUpgrader ? *g_pFirmwareUpgrader : DefaultFirmwareUpgrader();
}

} // namespace

BOOL InstallInfDirectiveThroughEngine(SETUP_PARMS* pSetupParms)
{
    // The parameters are read for this line before the installer is tested, so pSetupParms must
    // not be NULL even when no installer is registered.
    LOG_SCOPE("InstallInfDirectiveThroughEngine : csInstallInfDirective = %s", pSetupParms->csInstallInfDirective.GetString());
    if (g_pInfDirectiveInstaller == NULL) {
        _log.Failure("no INF-directive installer is registered, nothing done");
        return FALSE;
    }
    BOOL bRetVal = g_pInfDirectiveInstaller->InstallInfDirective(pSetupParms);
    _log.Exit("InstallInfDirectiveThroughEngine : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL UpgradeFirmwareThroughEngine(LPCSTR pszFirmwareFile)
{
    LOG_SCOPE("UpgradeFirmwareThroughEngine : pszFirmwareFile = %s", pszFirmwareFile);
    BOOL bRetVal = FirmwareUpgrader().UpgradeFW(pszFirmwareFile);
    _log.Exit("UpgradeFirmwareThroughEngine : bRetVal = %d", bRetVal);
    return bRetVal;
}
