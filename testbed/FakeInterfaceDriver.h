// A stand-in for the maker's driver interfaces, which no kernel driver offers under Wine: the
// interface enumeration answers a number of members, each member's open succeeds or fails as the
// test sets, and the driver's answer to the USB query is the test's. Opened interfaces are real
// event handles, so a test can tell whether the product closed them. The previous table comes back
// when the object goes.
#pragma once

#include "device/audio/InterfaceDriverApi.h"

#include <map>
#include <vector>

namespace testbed {

class FakeInterfaceDriver {
public:
    FakeInterfaceDriver();
    ~FakeInterfaceDriver();
    FakeInterfaceDriver(const FakeInterfaceDriver&) = delete;
    FakeInterfaceDriver& operator=(const FakeInterfaceDriver&) = delete;

    INTERFACE_DRIVER_API& Table() { return GetInterfaceDriverApi(); }

    // Members the enumeration lists (then ERROR_NO_MORE_ITEMS); the members that open.
    DWORD dwMembers = 0;
    std::vector<DWORD> openingMembers;
    // The driver's answer: success and the bytes it returns.
    BOOL bIoControlSucceeds = TRUE;
    DWORD dwIoControlBytes = 4;

    // What was asked: members tried in order, the handles given out, the I/O-control codes.
    std::vector<DWORD> triedMembers;
    std::vector<HANDLE> openedHandles;
    std::vector<DWORD> ioControlCodes;

    // TRUE when the handle is still open in this process.
    static bool IsOpen(HANDLE h);

private:
    static BOOL WINAPI EnumInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                      PSP_DEVICE_INTERFACE_DATA);
    static BOOL OpenInterface(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, HANDLE*);
    static BOOL WINAPI IoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

    INTERFACE_DRIVER_API m_saved;
    static FakeInterfaceDriver* s_current;
};

} // namespace testbed
