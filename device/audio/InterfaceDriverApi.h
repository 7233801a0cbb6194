// The calls through which CInterfaceDriver finds, opens and asks the maker's driver interfaces,
// one typed entry each. SetupAPI is loaded from the system folder when first needed. Tests replace
// entries (no kernel driver answers under Wine) and restore them; a NULL entry is a missing call.
#pragma once

#include <windows.h>
#include <setupapi.h>

struct INTERFACE_DRIVER_API {
    HDEVINFO(WINAPI* pfnSetupDiGetClassDevsW)(const GUID* ClassGuid, PCWSTR Enumerator,
                                              HWND hwndParent, DWORD Flags);
    BOOL(WINAPI* pfnSetupDiEnumDeviceInterfaces)(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
    BOOL(WINAPI* pfnSetupDiGetDeviceInterfaceDetailW)(
        HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
        PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
        DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData);
    BOOL(WINAPI* pfnSetupDiDestroyDeviceInfoList)(HDEVINFO DeviceInfoSet);
    // Opens one enumerated interface: CInterfaceDriver::OpenDeviceInterface unless replaced.
    BOOL (*pfnOpenDeviceInterface)(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                   HANDLE* phDevice);
    decltype(&::CreateFileW) pfnCreateFileW;
    decltype(&::DeviceIoControl) pfnDeviceIoControl;
};

// The table in use; its SetupAPI entries are filled on first use.
INTERFACE_DRIVER_API& GetInterfaceDriverApi();
// The real table (SetupAPI from the system folder, the kernel's own calls).
const INTERFACE_DRIVER_API& GetRealInterfaceDriverApi();
