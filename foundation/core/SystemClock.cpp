// The real clock, and the replaceable table that points at it by default.
#include "foundation/core/SystemClock.h"

namespace {
void RealSleep(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
DWORD RealTickCount() { return GetTickCount(); }

const SYSTEM_CLOCK_TABLE g_realClock = {RealSleep, RealTickCount};
SYSTEM_CLOCK_TABLE g_clock = g_realClock;
} // namespace

SYSTEM_CLOCK_TABLE& GetSystemClock() { return g_clock; }
const SYSTEM_CLOCK_TABLE& GetRealSystemClock() { return g_realClock; }
