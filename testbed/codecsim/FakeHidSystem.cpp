// The fake system table of the firmware library.
#include "testbed/codecsim/FakeHidSystem.h"

namespace codecsim {

// Puts a table of static functions in place of the library's system table and counts what passes
// through them. The functions take no object, so they reach their state through s_current. Objects
// nest like a stack: a newer one takes over and hands back on destruction, so they must go in
// reverse order of creation. Time is simulated: sleeps and spins move counters instead of waiting.
FakeHidSystem* FakeHidSystem::s_current = nullptr;

FakeHidSystem::FakeHidSystem()
{
    m_table = {Sleep, TickCount, PerformanceCounter, SpinMicroseconds, WaitObject, WaitObjects, WindowsVersion, ActiveRenderEndpoints};
    m_outer = s_current;
    s_current = this;
    m_saved = SetHidSystem(&m_table);
}

FakeHidSystem::~FakeHidSystem()
{
    // The table goes out before s_current changes: without an outer object that pointer becomes
    // null, and a call through this table would dereference it.
    SetHidSystem(m_saved);
    s_current = m_outer;
}

void FakeHidSystem::Sleep(DWORD ms)
{
    InterlockedIncrement(&s_current->m_sleeps);
    InterlockedAdd64(&s_current->m_sleptMs, ms);
    InterlockedAdd(&s_current->m_ticks, (LONG)ms);
}

DWORD FakeHidSystem::TickCount()
{
    return (DWORD)s_current->m_ticks;
}

ULONGLONG FakeHidSystem::PerformanceCounter()
{
    // A 20 ms sleep and a 150 us spin read 20150 here, while TickCount reads 20.
    return (ULONGLONG)s_current->m_ticks * 1000 + (ULONGLONG)s_current->m_spunUs;
}

void FakeHidSystem::SpinMicroseconds(DWORD us)
{
    InterlockedIncrement(&s_current->m_spins);
    InterlockedAdd64(&s_current->m_spunUs, us);
}

DWORD FakeHidSystem::WaitObject(HANDLE handle, DWORD ms)
{
    if (ms == INFINITE)
        return WaitForSingleObject(handle, INFINITE);
    InterlockedIncrement(&s_current->m_waits);
    if (ms > s_current->m_longestWait)
        s_current->m_longestWait = ms;
    // A zero time-out still consumes a signalled auto-reset event, as a real wait would.
    return WaitForSingleObject(handle, 0);
}

DWORD FakeHidSystem::WaitObjects(DWORD count, const HANDLE* handles, DWORD ms)
{
    if (ms == INFINITE)
        return WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    InterlockedIncrement(&s_current->m_waits);
    if (ms > s_current->m_longestWait)
        s_current->m_longestWait = ms;
    return WaitForMultipleObjects(count, handles, FALSE, 0);
}

BOOL FakeHidSystem::WindowsVersion(DWORD* platform, DWORD* major, DWORD* minor)
{
    *platform = s_current->platform;
    *major = s_current->major;
    *minor = s_current->minor;
    return TRUE;
}

HRESULT FakeHidSystem::ActiveRenderEndpoints(std::vector<HidRenderEndpoint>* endpoints)
{
    if (FAILED(s_current->endpointsResult))
        return s_current->endpointsResult;
    *endpoints = s_current->endpoints;
    return S_OK;
}

} // namespace codecsim
