// The per-device status table the progress dialog shows around an uninstall: what is listed for
// removal before the run, and what was removed after it. The engine object's query forwards here
// with its device list and its own test of a removal.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupEngines.h"
#include "foundation/setup/SetupParms.h"

#include <windows.h>

#include <functional>

// TRUE when the entry's device, driver or package is gone after the run.
typedef std::function<BOOL(const _DEVICE_DATA&)> UNINSTALLED_TEST;

// Fills the table for eUninstallInfo DEVICE_INFO_BEFORE_REMOVAL (each name once, listed for
// removal) or DEVICE_INFO_AFTER_REMOVAL (each name once, removed when any entry under it tests
// removed); any other kind reports only the alternate uninstaller's entry. Entries of the list
// count when they are on the system (SetupStatus 10 to 12), in the DCH uninstall mode only those of
// the class "MEDIA"; a forced friendly name on any entry names every row. The alternate uninstaller
// (dwSetupConfig ALT_UNINSTALLER) adds its own row. The table holds DEVICE_STATUS_MAX_ENTRIES rows;
// the names beyond are left out with one log line. fnUninstalled is asked only after the run.
// Always TRUE.
BOOL FillUninstallStatusTable(DWORD eUninstallInfo, DEVICE_INSTALL_INFO* pInfo,
                              const DEVICE_DATA_LIST& kDeviceDataList, const SETUP_PARMS* pSetupParms,
                              const UNINSTALLED_TEST& fnUninstalled);
