/*
 * Swaps the shared clock table for fakes whose ticks advance only by the milliseconds slept, 1000
 * + 90000 = 91000, then puts back the copy saved before the change.
 */
#include "foundation/core/SystemClock.h"

#include <gtest/gtest.h>

namespace {
DWORD g_slept = 0;
void FakeSleep(DWORD ms) { g_slept += ms; }
DWORD FakeTicks() { return 1000 + g_slept; }
} // namespace

TEST(SystemClock, ReplacedTableTakesEveryWaitAndRestoreReturnsToRealTime)
{
    SYSTEM_CLOCK_TABLE saved = GetSystemClock();
    GetSystemClock().pfnSleep = FakeSleep;
    GetSystemClock().pfnGetTickCount = FakeTicks;
    ClockSleep(90000);
    EXPECT_EQ(ClockTickCount(), 91000u);
    GetSystemClock() = saved;
    EXPECT_EQ(GetSystemClock().pfnSleep, GetRealSystemClock().pfnSleep);
}
