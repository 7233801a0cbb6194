// The one door between the library and the HID class driver: the list of HID interfaces, opening
// a path, a device's attributes, capabilities and strings, and per channel the steps of one
// overlapped report (start, wait, cancel, result) and the get-input-report request. The retry
// rules live once above it (transport/). The Win32 port is the default; tests swap in a simulated
// one with SetHidPort and restore it. Nothing in the program chooses a simulation.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

enum HidOpenMode {
    HID_OPEN_QUERY,           // no access rights: attributes, capabilities, strings
    HID_OPEN_WRITE,           // plain writes (a further channel)
    HID_OPEN_READ,            // plain reads (a further channel)
    HID_OPEN_WRITE_OVERLAPPED,
    HID_OPEN_READ_OVERLAPPED,
};

enum HidStringKind {
    HID_STRING_INDEXED,
    HID_STRING_MANUFACTURER,
    HID_STRING_PRODUCT,
    HID_STRING_SERIAL,
};

struct HidPortAttributes {
    USHORT vendorId;
    USHORT productId;
    USHORT version;
};

// The capabilities record, in the order Windows gives its counts.
struct HidPortCaps {
    USHORT usage;
    USHORT usagePage;
    USHORT inputLength;
    USHORT outputLength;
    USHORT featureLength;
    USHORT counts[10];
};

// One overlapped report on a channel: the file handle, the channel's event, the request.
struct HidPortIo {
    HANDLE hFile;
    HANDLE hEvent;
    OVERLAPPED ov;
};

// The present HID interfaces, walked by index.
class IHidInterfaceList {
public:
    virtual ~IHidInterfaceList() {}
    // ERROR_SUCCESS with the interface's path, ERROR_NO_MORE_ITEMS past the last, or the error of
    // the walk; ERROR_NOT_ENOUGH_MEMORY when its details could not be held; any other error of the
    // details leaves the interface out (the answer is then ERROR_INVALID_DATA).
    virtual DWORD Next(DWORD index, std::wstring* path) = 0;
    // FALSE when the list could not be let go.
    virtual BOOL Close() = 0;
};

class IHidPort {
public:
    virtual ~IHidPort() {}

    // The list of present HID interfaces, or null with the error.
    virtual std::unique_ptr<IHidInterfaceList> OpenInterfaceList(DWORD* error) = 0;

    // INVALID_HANDLE_VALUE with the error when the path cannot be opened.
    virtual HANDLE Open(const wchar_t* path, HidOpenMode mode, DWORD* error) = 0;
    virtual void Close(HANDLE handle) = 0;
    // A channel's event: manual reset, signalled, unnamed; null on failure.
    virtual HANDLE CreateIoEvent() = 0;

    virtual BOOL Attributes(HANDLE device, HidPortAttributes* attributes) = 0;
    virtual BOOL Capabilities(HANDLE device, HidPortCaps* caps) = 0;
    // A string into buffer (bytes); index only for HID_STRING_INDEXED. FALSE when it cannot be read.
    virtual BOOL String(HANDLE device, HidStringKind kind, ULONG index, wchar_t* buffer, ULONG bytes) = 0;

    // ERROR_SUCCESS when the report completed at once, ERROR_IO_PENDING, or the error.
    virtual DWORD StartWrite(HidPortIo* io, const BYTE* report, DWORD length) = 0;
    virtual DWORD StartRead(HidPortIo* io, BYTE* report, DWORD length) = 0;
    // WAIT_OBJECT_0 when the report completed, WAIT_OBJECT_0 + 1 when hStop (may be null) was set
    // first, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD WaitIo(HidPortIo* io, DWORD ms, HANDLE hStop) = 0;
    // Cancels the report and returns once it has ended, so its buffer may go.
    virtual void CancelIo(HidPortIo* io) = 0;
    // ERROR_SUCCESS with the bytes moved, or the report's error.
    virtual DWORD IoResult(HidPortIo* io, DWORD* bytes) = 0;

    // One synchronous get-input-report request; FALSE on failure.
    virtual BOOL GetInputReport(HANDLE device, BYTE* report, DWORD length) = 0;
};

IHidPort& HidPort();
// Replaces the port (null brings back the Win32 port); returns the previous one.
IHidPort* SetHidPort(IHidPort* port);
