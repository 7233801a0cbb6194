// A stand-in for the firmware library's system table: sleeps and timed waits pass at once and are
// counted (a timed wait answers as the object stands now), a wait without end still waits (a join
// must see its thread end); the Windows version and the render endpoints are the test's. The real
// table comes back when the object goes.
#pragma once

#include "firmware/core/HidSystem.h"

namespace codecsim {

class FakeHidSystem {
public:
    FakeHidSystem();
    ~FakeHidSystem();
    FakeHidSystem(const FakeHidSystem&) = delete;
    FakeHidSystem& operator=(const FakeHidSystem&) = delete;

    LONG Sleeps() const { return m_sleeps; }
    LONGLONG SleptMs() const { return m_sleptMs; }
    LONG TimedWaits() const { return m_waits; }
    // Busy-waits and the microseconds they stood for (the performance counter moves by them).
    LONG Spins() const { return m_spins; }
    LONGLONG SpunMicroseconds() const { return m_spunUs; }
    // The longest time-out a timed wait was given.
    DWORD LongestWaitMs() const { return m_longestWait; }

    DWORD platform = VER_PLATFORM_WIN32_NT;
    DWORD major = 10;
    DWORD minor = 0;
    HRESULT endpointsResult = S_OK;
    std::vector<HidRenderEndpoint> endpoints;

private:
    static void Sleep(DWORD ms);
    static DWORD TickCount();
    static ULONGLONG PerformanceCounter();
    static void SpinMicroseconds(DWORD us);
    static DWORD WaitObject(HANDLE handle, DWORD ms);
    static DWORD WaitObjects(DWORD count, const HANDLE* handles, DWORD ms);
    static BOOL WindowsVersion(DWORD* platform, DWORD* major, DWORD* minor);
    static HRESULT ActiveRenderEndpoints(std::vector<HidRenderEndpoint>* endpoints);

    HID_SYSTEM_TABLE m_table;
    const HID_SYSTEM_TABLE* m_saved;
    volatile LONG m_sleeps = 0;
    volatile LONGLONG m_sleptMs = 0;
    volatile LONG m_waits = 0;
    volatile LONG m_spins = 0;
    volatile LONGLONG m_spunUs = 0;
    volatile DWORD m_longestWait = 0;
    volatile LONG m_ticks = 0;
    FakeHidSystem* m_outer;
    static FakeHidSystem* s_current;
};

} // namespace codecsim
