// The device-list collection and its install decisions.
#include "install/CPrepareInstall.h"

#include "foundation/log/LogScope.h"

// The collection is not part of this build yet: no device is collected and the run must not
// install.
BOOL CPrepareInstall::CollectInstallDeviceInfo(INSTALL_PATH_LIST*, SETUP_PARMS*, DEVICE_DATA_LIST*,
                                               DEVICE_DATA_LIST*, DEVICE_DATA_LIST*, const CString&)
{
    LOG_SCOPE("CPrepareInstall::CollectInstallDeviceInfo");
    _log.Failure("CPrepareInstall::CollectInstallDeviceInfo : the device-list collection is not in this build, nothing done");
    return FALSE;
}

BOOL CPrepareInstall::AreInstallCriteriaMet(DEVICE_DATA_LIST*)
{
    LOG_SCOPE("CPrepareInstall::AreInstallCriteriaMet");
    _log.Failure("CPrepareInstall::AreInstallCriteriaMet : the install criteria test is not in this build, nothing done");
    return FALSE;
}

DWORD CPrepareInstall::GetDeviceINIBasedInstallParms(SETUP_PARMS*, DEVICE_INI_INSTALL_DATA_LIST*)
{
    LOG_SCOPE("CPrepareInstall::GetDeviceINIBasedInstallParms");
    _log.Failure("CPrepareInstall::GetDeviceINIBasedInstallParms : the setup-INI device data is not in this build, nothing done");
    return 0;
}
