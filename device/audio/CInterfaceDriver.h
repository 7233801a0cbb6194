// CInterfaceDriver: tells whether the maker's HD Audio or USB audio driver is running, by opening
// the device interfaces those drivers register. The setup-file engine's running checks use one as
// a temporary object.
#pragma once

#include <windows.h>
#include <setupapi.h>

// The maker's HD Audio codec control interface and USB audio interface.
extern const GUID GUID_AURALITH_INTERFACE;
extern const GUID GUID_TELVORIC_USB_AUDIO_INTERFACE;

// How many member indexes of an interface class a search tries.
constexpr DWORD INTERFACE_SEARCH_MAX_MEMBERS = 32;
// The USB audio driver's request: device type 0x22, function 0x14A, buffered, any access; no
// input and a 4-byte answer.
constexpr DWORD IOCTL_TELVORIC_USB_AUDIO_QUERY = 0x220528;
constexpr DWORD IOCTL_TELVORIC_USB_AUDIO_ANSWER_SIZE = 4;
// The longest device path an interface detail may hold, in characters.
constexpr DWORD INTERFACE_DEVICE_PATH_MAX = 32767;

class CInterfaceDriver {
public:
    CInterfaceDriver();
    ~CInterfaceDriver();
    CInterfaceDriver(const CInterfaceDriver&) = delete;
    CInterfaceDriver& operator=(const CInterfaceDriver&) = delete;

    // Opens the interface's device path for reading and writing; TRUE with the handle in
    // *phDevice. FALSE for a NULL interface or out pointer, or when the path cannot be read.
    static BOOL OpenDeviceInterface(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                    HANDLE* phDevice);
    // The first present interface of its class that opens, among the first 32 members; the caller
    // closes it. INVALID_HANDLE_VALUE when none opens.
    HANDLE FindAuralithInterface();
    HANDLE FindUSBAudioInterface();

    BOOL IsTelvoricHDAudioDeviceRunning();
    // The USB audio interface opens and its driver answers the query with at least one byte.
    BOOL IsTelvoricUSBDeviceRunning();

private:
    HANDLE m_hDevice;
};
