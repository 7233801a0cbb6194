// Waiting and the tick count go through this table, so that tests can let the program's long
// waits (services, helper processes, device installs) pass at once without shortening them.
#pragma once

#include <windows.h>

struct SYSTEM_CLOCK_TABLE {
    void (*pfnSleep)(DWORD dwMilliseconds);
    DWORD (*pfnGetTickCount)();
};

// The table in use; tests may replace its entries and must restore them.
SYSTEM_CLOCK_TABLE& GetSystemClock();
// The real clock's table (Sleep and GetTickCount).
const SYSTEM_CLOCK_TABLE& GetRealSystemClock();

inline void ClockSleep(DWORD dwMilliseconds) { GetSystemClock().pfnSleep(dwMilliseconds); }
inline DWORD ClockTickCount() { return GetSystemClock().pfnGetTickCount(); }
