// A stand-in for the program's clock (foundation/core/SystemClock.h): sleeps pass at once and are
// counted, and a test can act on a given sleep (close a window, let a watched program end) so that
// a wait sees exactly the change it tests. The real clock comes back when the object goes.
#pragma once

#include "foundation/core/SystemClock.h"

#include <functional>

namespace testbed {

class FakeClock {
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    int Sleeps() const { return m_sleeps; }
    DWORD SleptMs() const { return m_sleptMs; }
    // Called with the number of the sleep (from 1) and its length, after it is counted.
    std::function<void(int, DWORD)> onSleep;

private:
    static void Sleep(DWORD ms);
    static DWORD TickCount();

    SYSTEM_CLOCK_TABLE m_saved;
    int m_sleeps = 0;
    DWORD m_sleptMs = 0;
    static FakeClock* s_current;
};

// Fills the foundation's Toolhelp table (foundation/process/ToolhelpApi.h) with the system's own calls, as
// the device layer's loader does in the program; the previous table comes back when the object goes.
class RealToolhelp {
public:
    RealToolhelp();
    ~RealToolhelp();
    RealToolhelp(const RealToolhelp&) = delete;
    RealToolhelp& operator=(const RealToolhelp&) = delete;

private:
    struct Saved;
    Saved* m_saved;
};

} // namespace testbed
