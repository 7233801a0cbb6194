// CUninstall: the steps of the run that other parts of the engine provide and this build does not
// have yet (the DCH companions, the unplugged-device removal). Each logs
// that it did nothing and reports failure: nothing is removed.
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

#define LATER_PART_MISSING "not available in this build: nothing done"

void CUninstall::UninstallDCHUComponents()
{
    LOG_SCOPE("CUninstall :: UninstallDCHUComponents");
    _log.Failure("the DCH companions' removal is " LATER_PART_MISSING);
}

void CUninstall::UninstallUnpluggedDevice(SETUP_PARMS*, _DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: UninstallUnpluggedDevice : %s", pDevice->csDeviceID.GetString());
    _log.Failure("the unplugged-device uninstall is " LATER_PART_MISSING);
}
