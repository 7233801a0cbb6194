// CINIFileFlagOps: how the install and uninstall engines start the flags operations of the setup
// INI files, once before and once after their device work, at the moment of the first device.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"

#include <windows.h>

class CINIFileFlagOps {
public:
    // The co-installer status (COINST_STATUS_ bits) of a device record's setup status, before
    // (bPostCase 0) or after (1) the device work.
    static DWORD ConvertSetupStatusToCoinstStatus(DWORD dwSetupStatus, BOOL bPostCase);
    // In an APP_MODE run: the flags operations for the co-installer's device (PNPID_FROM_RQI) at the
    // status of the first device of the list. Always 0.
    static DWORD ProcessFlagsOpsINIFile(SETUP_PARMS* pSetupParms, CList<_DEVICE_DATA>* pDeviceList, BOOL bPostCase);
};
