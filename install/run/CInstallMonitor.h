// CInstallMonitor: the wait for Windows to finish the device installs a run started: the listed
// devices present and started (with their child and wave devices), Plug and Play idle for a
// while, or a time-out.
#pragma once

#include "foundation/setup/DeviceRecords.h"

#include <windows.h>

// WaitForInstallCompletion's answers.
constexpr DWORD INSTALL_MONITOR_COMPLETE = 8;
constexpr DWORD INSTALL_MONITOR_NOT_COMPLETE = 0;
// CheckRegistryForInstallation's found bits.
constexpr DWORD INSTALL_MONITOR_FOUND_PARENT = 0x1;
constexpr DWORD INSTALL_MONITOR_FOUND_CHILD = 0x2;
constexpr DWORD INSTALL_MONITOR_FOUND_WAVE = 0x4;

class CInstallMonitor {
public:
    CInstallMonitor() = default;

    // 8 when the installs are complete (every device found, or Plug and Play idle), 0 on time-out
    // or when Plug and Play never started installing (with bWaitForPnPStart).
    DWORD WaitForInstallCompletion(DEVICE_DATA_LIST* pkDeviceDataList, DWORD dwTimeOut, DWORD dwDeviceCount,
                                   BOOL bWaitForPnPStart);
    // The number of listed devices that are completely installed.
    DWORD CheckRegistryForInstallation(DWORD* pdwFoundBits);
    DWORD GetNumOfUniqueDeviceDescToBeInstalled();

    DEVICE_DATA_LIST* m_pkDeviceDataList = nullptr;
    DWORD m_dwTimeOut = 0;
    DWORD m_dwUserDefineEnumDeviceToInstall = 239;
};
