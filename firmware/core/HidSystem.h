// The library's own system table: every wait of the firmware library (sleeps, the device mutex,
// the listener's stop event) and the few system queries it makes go through it, so tests pass the
// waits at once and count them. It cannot use the foundation's clock: the library stands alone.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One active render endpoint: its device instance text and its form factor.
struct HidRenderEndpoint {
    std::wstring instance;
    DWORD formFactor;
};

struct HID_SYSTEM_TABLE {
    void (*Sleep)(DWORD ms);
    DWORD (*TickCount)();
    ULONGLONG (*PerformanceCounter)();
    // A busy-wait of this many microseconds, timed by the high-resolution counter (a device that
    // answers within a poll must not cost a whole scheduler tick).
    void (*SpinMicroseconds)(DWORD us);
    // A wait on one object (the device mutex, the listener's stop event); WaitForSingleObject's answers.
    DWORD (*WaitObject)(HANDLE handle, DWORD ms);
    // A wait on the first of several objects (a channel's report, a stop event);
    // WaitForMultipleObjects' answers.
    DWORD (*WaitObjects)(DWORD count, const HANDLE* handles, DWORD ms);
    // Platform id, major and minor version of Windows; FALSE when they cannot be read.
    BOOL (*WindowsVersion)(DWORD* platform, DWORD* major, DWORD* minor);
    // The active render endpoints; S_OK, or the failure that kept the list from being read.
    HRESULT (*ActiveRenderEndpoints)(std::vector<HidRenderEndpoint>* endpoints);
};

const HID_SYSTEM_TABLE& HidSystem();
// Replaces the table (null brings back the system's own); returns the previous one.
const HID_SYSTEM_TABLE* SetHidSystem(const HID_SYSTEM_TABLE* table);
// The system's own table.
const HID_SYSTEM_TABLE& HidRealSystem();
