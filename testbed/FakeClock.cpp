// The fake clock and the real Toolhelp table for foundation tests.
#include "testbed/FakeClock.h"

#include "foundation/process/ToolhelpApi.h"

namespace testbed {

// Replaces entries in the shared clock and Toolhelp tables for an object's lifetime, and the
// destructor copies the saved table back. A sleep only adds its length to a total, and the tick
// count is computed from that same total, so a wait loop with a timeout runs to its end without
// real delay.
FakeClock* FakeClock::s_current = nullptr;

FakeClock::FakeClock() : m_saved(GetSystemClock())
{
    s_current = this;
    GetSystemClock().pfnSleep = &FakeClock::Sleep;
    GetSystemClock().pfnGetTickCount = &FakeClock::TickCount;
}

FakeClock::~FakeClock()
{
    GetSystemClock() = m_saved;
    s_current = nullptr;
}

void FakeClock::Sleep(DWORD ms)
{
    FakeClock* self = s_current;
    ++self->m_sleeps;
    self->m_sleptMs += ms;
    if (self->onSleep)
        self->onSleep(self->m_sleeps, ms);
}

// Time moves only through Sleep: after two sleeps of 250 ms this gives 100500, however long the
// test really ran.
DWORD FakeClock::TickCount() { return 100000 + s_current->m_sleptMs; }

struct RealToolhelp::Saved {
    TOOLHELP_API_TABLE table;
};

RealToolhelp::RealToolhelp() : m_saved(new Saved{GetToolhelpApi()})
{
    TOOLHELP_API_TABLE& table = GetToolhelpApi();
    table.pfnCreateToolhelp32Snapshot = [](DWORD flags, DWORD pid) { return CreateToolhelp32Snapshot(flags, pid); };
    table.pfnProcess32First = [](HANDLE h, LPPROCESSENTRY32 e) { return Process32First(h, e); };
    table.pfnProcess32Next = [](HANDLE h, LPPROCESSENTRY32 e) { return Process32Next(h, e); };
    table.pfnModule32First = [](HANDLE h, LPMODULEENTRY32 e) { return Module32First(h, e); };
    table.pfnModule32Next = [](HANDLE h, LPMODULEENTRY32 e) { return Module32Next(h, e); };
}

RealToolhelp::~RealToolhelp()
{
    GetToolhelpApi() = m_saved->table;
    delete m_saved;
}

} // namespace testbed
