// The stand-in for the maker's driver interfaces.
#include "testbed/FakeInterfaceDriver.h"

#include <algorithm>

namespace testbed {

FakeInterfaceDriver* FakeInterfaceDriver::s_current = nullptr;

FakeInterfaceDriver::FakeInterfaceDriver() : m_saved(GetInterfaceDriverApi())
{
    s_current = this;
    // Three entries are redirected to static functions, which find the test's settings through
    // s_current.
    INTERFACE_DRIVER_API& api = GetInterfaceDriverApi();
    api.pfnSetupDiEnumDeviceInterfaces = &EnumInterfaces;
    api.pfnOpenDeviceInterface = &OpenInterface;
    api.pfnDeviceIoControl = &IoControl;
}

FakeInterfaceDriver::~FakeInterfaceDriver()
{
    GetInterfaceDriverApi() = m_saved;
    s_current = nullptr;
    // Closes what the code under test left open. Handles it closed itself stay in the list, so
    // each is checked first.
    for (HANDLE h : openedHandles)
        if (IsOpen(h))
            CloseHandle(h);
}

// GetHandleInformation fails for a closed handle, which is the whole test; the flags it returns
// are ignored.
bool FakeInterfaceDriver::IsOpen(HANDLE h)
{
    DWORD dwFlags = 0;
    return GetHandleInformation(h, &dwFlags) != FALSE;
}

BOOL WINAPI FakeInterfaceDriver::EnumInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*,
                                                DWORD dwIndex, PSP_DEVICE_INTERFACE_DATA pData)
{
    // With dwMembers at 2, indexes 0 and 1 succeed and 2 ends the enumeration with the error the
    // real function gives.
    if (dwIndex >= s_current->dwMembers) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // OpenInterface receives only this structure, so the index travels to it in Reserved.
    pData->Reserved = dwIndex;
    return TRUE;
}

BOOL FakeInterfaceDriver::OpenInterface(HDEVINFO, PSP_DEVICE_INTERFACE_DATA pData, HANDLE* phDevice)
{
    DWORD dwIndex = static_cast<DWORD>(pData->Reserved);
    // Noted before the check, so members that refuse to open are listed too, in the order tried.
    s_current->triedMembers.push_back(dwIndex);
    const std::vector<DWORD>& opening = s_current->openingMembers;
    if (std::find(opening.begin(), opening.end(), dwIndex) == opening.end())
        return FALSE;
    *phDevice = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // An event is a real kernel handle, so CloseHandle and IsOpen work on it as on a device
    // handle.
    s_current->openedHandles.push_back(*phDevice);
    return TRUE;
}

BOOL WINAPI FakeInterfaceDriver::IoControl(HANDLE, DWORD dwCode, LPVOID, DWORD, LPVOID pOut,
                                           DWORD dwOutSize, LPDWORD pdwReturned, LPOVERLAPPED)
{
    s_current->ioControlCodes.push_back(dwCode);
    // Never more than the caller's buffer: 16 bytes set against a buffer of 8 gives 8. The output
    // is zeroed even when the call is to fail, but the count is then reported as 0.
    DWORD dwBytes = std::min(s_current->dwIoControlBytes, dwOutSize);
    if (pOut != nullptr)
        ZeroMemory(pOut, dwBytes);
    if (pdwReturned != nullptr)
        *pdwReturned = s_current->bIoControlSucceeds ? dwBytes : 0;
    if (!s_current->bIoControlSucceeds)
        SetLastError(ERROR_GEN_FAILURE);
    return s_current->bIoControlSucceeds;
}

} // namespace testbed
