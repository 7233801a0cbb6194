// CUninstall: the step of the run that another part of the engine provides and this build does not
// have yet (the unplugged-device removal). It logs that it did nothing and reports failure: nothing
// is removed.
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

#define LATER_PART_MISSING "not available in this build: nothing done"

void CUninstall::UninstallUnpluggedDevice(SETUP_PARMS*, _DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: UninstallUnpluggedDevice : %s", pDevice->csDeviceID.GetString());
    _log.Failure("the unplugged-device uninstall is " LATER_PART_MISSING);
}
