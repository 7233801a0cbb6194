// CPrepareInstall: the install engine's collection of devices and install decisions and its
// preparation helpers, with the driver packages' file lists and the optional helper DLL.
#pragma once

#include "device/CYORDLL.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupParms.h"

class CPrepareInstall : public CSetupFilesInfo, public CYORDLL {
public:
    CPrepareInstall() = default;

    // FALSE when the run must not install (no device, or a version rule refused).
    BOOL CollectInstallDeviceInfo(INSTALL_PATH_LIST* pInstallPaths, SETUP_PARMS* pSetupParms,
                                  DEVICE_DATA_LIST* pDevices, DEVICE_DATA_LIST* pPossibleDevices,
                                  DEVICE_DATA_LIST* pMainInfDevices, const CString& csMainInfName);
    // FALSE when the setup INI of a device's location asks to abort (its code is then in nRetVal).
    BOOL AreInstallCriteriaMet(DEVICE_DATA_LIST* pDevices);
    // 1 (or the one call's bits) when setup-INI device data was looked at, else 0.
    DWORD GetDeviceINIBasedInstallParms(SETUP_PARMS* pSetupParms, DEVICE_INI_INSTALL_DATA_LIST* pList);
    // The device class the collection kept when it found no device.
    CString m_csDeviceClass;
};
