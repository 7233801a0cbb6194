// The instant clock for tests.
#include "testbed/InstantClock.h"

namespace testbed {

namespace {

// Sleeping adds the requested milliseconds to a shared counter and the tick count is read from
// that counter, so a sleep of 250 moves the ticks from 1000 to 1250 without waiting.
DWORD g_slept = 0;
DWORD g_sleeps = 0;

void InstantSleep(DWORD dwMilliseconds)
{
    g_slept += dwMilliseconds;
    ++g_sleeps;
}

DWORD InstantTickCount() { return 1000 + g_slept; }

} // namespace

InstantClock::InstantClock() : m_saved(GetSystemClock())
{
    g_slept = 0;
    g_sleeps = 0;
    GetSystemClock().pfnSleep = InstantSleep;
    GetSystemClock().pfnGetTickCount = InstantTickCount;
}

InstantClock::~InstantClock() { GetSystemClock() = m_saved; }

DWORD InstantClock::Slept() const { return g_slept; }

DWORD InstantClock::Sleeps() const { return g_sleeps; }

} // namespace testbed
