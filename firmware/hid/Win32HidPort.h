// The HID port on the Windows HID class driver and SetupAPI; its channel I/O works on any handle
// opened for overlapped I/O (the test bed runs it on a named pipe).
#pragma once

#include "firmware/hid/HidPort.h"

class Win32HidPort : public IHidPort {
public:
    std::unique_ptr<IHidInterfaceList> OpenInterfaceList(DWORD* error) override;
    HANDLE Open(const wchar_t* path, HidOpenMode mode, DWORD* error) override;
    void Close(HANDLE handle) override;
    HANDLE CreateIoEvent() override;
    BOOL Attributes(HANDLE device, HidPortAttributes* attributes) override;
    BOOL Capabilities(HANDLE device, HidPortCaps* caps) override;
    BOOL String(HANDLE device, HidStringKind kind, ULONG index, wchar_t* buffer, ULONG bytes) override;
    DWORD StartWrite(HidPortIo* io, const BYTE* report, DWORD length) override;
    DWORD StartRead(HidPortIo* io, BYTE* report, DWORD length) override;
    DWORD WaitIo(HidPortIo* io, DWORD ms, HANDLE hStop) override;
    void CancelIo(HidPortIo* io) override;
    DWORD IoResult(HidPortIo* io, DWORD* bytes) override;
    BOOL GetInputReport(HANDLE device, BYTE* report, DWORD length) override;
};
