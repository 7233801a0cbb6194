// The search for the maker's driver interfaces and their opening. This file is on the logger's
// deny list: its log statements write nothing.
#include "device/audio/CInterfaceDriver.h"

#include "device/audio/InterfaceDriverApi.h"
#include "foundation/log/LogScope.h"

#include <vector>

// {54C9343C-2A17-42E8-B4FD-9F9DA27B94D6}
const GUID GUID_AURALITH_INTERFACE = {
    0x54C9343C, 0x2A17, 0x42E8, {0xB4, 0xFD, 0x9F, 0x9D, 0xA2, 0x7B, 0x94, 0xD6}};
// {AC5912A4-2B47-4906-B388-D6A0A1E1D78C}
const GUID GUID_TELVORIC_USB_AUDIO_INTERFACE = {
    0xAC5912A4, 0x2B47, 0x4906, {0xB3, 0x88, 0xD6, 0xA0, 0xA1, 0xE1, 0xD7, 0x8C}};

namespace {

// Walks the present members of the interface class and returns the first one that opens, as a
// handle the caller must close. INVALID_HANDLE_VALUE, not NULL, means that none was found.
HANDLE FindInterface(const GUID& interfaceClass, LPCSTR pszName)
{
    LOG_SCOPE("FindInterface : %s", pszName);
    const INTERFACE_DRIVER_API& api = GetInterfaceDriverApi();
    // Checked before the device set is created, so this early return has nothing to release.
    if (api.pfnSetupDiGetClassDevsW == NULL || api.pfnSetupDiEnumDeviceInterfaces == NULL ||
        api.pfnSetupDiDestroyDeviceInfoList == NULL || api.pfnOpenDeviceInterface == NULL)
        return INVALID_HANDLE_VALUE;
    HDEVINFO hDevInfo = api.pfnSetupDiGetClassDevsW(&interfaceClass, NULL, NULL,
                                                    DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (hDevInfo == INVALID_HANDLE_VALUE || hDevInfo == NULL) {
        _log.Failure("Error:Interface %s is not registered\n", pszName);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE hDevice = INVALID_HANDLE_VALUE;
    // An enumeration error other than the end of the list only skips that index. The upper limit
    // is therefore what ends the loop when every index keeps failing.
    for (DWORD dwIndex = 0; dwIndex < INTERFACE_SEARCH_MAX_MEMBERS; ++dwIndex) {
        SP_DEVICE_INTERFACE_DATA interfaceData = {};
        // SetupAPI checks the size field on input, so it is set afresh for each index.
        interfaceData.cbSize = sizeof interfaceData;
        if (!api.pfnSetupDiEnumDeviceInterfaces(hDevInfo, NULL, &interfaceClass, dwIndex,
                                                &interfaceData)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                break;
            continue;
        }
        // A member that cannot be opened does not end the search: if index 0 fails and index 1
        // opens, the handle of index 1 is returned.
        HANDLE hOpened = INVALID_HANDLE_VALUE;
        if (api.pfnOpenDeviceInterface(hDevInfo, &interfaceData, &hOpened) &&
            hOpened != INVALID_HANDLE_VALUE && hOpened != NULL) {
            hDevice = hOpened;
            break;
        }
    }
    // Reached both with and without a match. The opened handle does not depend on the set and
    // stays valid after it is destroyed.
    api.pfnSetupDiDestroyDeviceInfoList(hDevInfo);
    if (hDevice == INVALID_HANDLE_VALUE)
        _log.Failure("Error:Interface %s is not registered\n", pszName);
    return hDevice;
}

} // namespace

// Asks for the size of the interface's detail data, reads the device path into a buffer of that
// size and opens the path. *phDevice is written only on success, so on FALSE the caller's value is
// unchanged.
BOOL CInterfaceDriver::OpenDeviceInterface(HDEVINFO hDevInfo,
                                           PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                           HANDLE* phDevice)
{
    LOG_SCOPE("CInterfaceDriver::OpenDeviceInterface");
    if (pInterfaceData == NULL || phDevice == NULL)
        return FALSE;
    const INTERFACE_DRIVER_API& api = GetInterfaceDriverApi();
    if (api.pfnSetupDiGetDeviceInterfaceDetailW == NULL || api.pfnCreateFileW == NULL)
        return FALSE;
    // The size query must fail for want of room and ask for a sensible size.
    DWORD dwNeeded = 0;
    // The upper bound limits the allocation below to a path of INTERFACE_DEVICE_PATH_MAX
    // characters, whatever size was reported.
    if (api.pfnSetupDiGetDeviceInterfaceDetailW(hDevInfo, pInterfaceData, NULL, 0, &dwNeeded,
                                                NULL) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        dwNeeded < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
        dwNeeded > sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + INTERFACE_DEVICE_PATH_MAX * sizeof(WCHAR)) {
        _log.Failure("SetupDiGetDeviceInterfaceDetail size : dwNeeded = %lu", dwNeeded);
        return FALSE;
    }
    // One more character than asked for, zeroed: the path always ends.
    std::vector<BYTE> detail(dwNeeded + sizeof(WCHAR), 0);
    // Points into the vector, which owns the memory; the path is valid only until this function
    // returns.
    auto pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(detail.data());
    // This is the size of the fixed structure, not of the whole buffer; SetupAPI refuses the call
    // with any other value.
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // Passes dwNeeded and not the vector's larger size, so the extra zero character at the end is
    // outside what the call may write.
    if (!api.pfnSetupDiGetDeviceInterfaceDetailW(hDevInfo, pInterfaceData, pDetail, dwNeeded, NULL,
                                                 NULL)) {
        _log.Failure("SetupDiGetDeviceInterfaceDetail : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    // Sharing for read and write lets the open succeed beside other handles that share likewise.
    // Without the overlapped flag, I/O on the handle is synchronous.
    HANDLE hDevice = api.pfnCreateFileW(pDetail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                                        NULL);
    if (hDevice == INVALID_HANDLE_VALUE || hDevice == NULL) {
        _log.Failure("CreateFile : GetLastError() = %lu", GetLastError());
        return FALSE;
    }
    *phDevice = hDevice;
    return TRUE;
}

// Each call searches anew and keeps nothing, so every handle returned is a separate one for the
// caller to close.
HANDLE CInterfaceDriver::FindAuralithInterface()
{
    return FindInterface(GUID_AURALITH_INTERFACE, "GUID_AURALITH_INTERFACE");
}

HANDLE CInterfaceDriver::FindUSBAudioInterface()
{
    return FindInterface(GUID_TELVORIC_USB_AUDIO_INTERFACE, "GUID_TELVORIC_USB_AUDIO_INTERFACE");
}
