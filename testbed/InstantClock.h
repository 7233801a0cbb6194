// For its lifetime the program's waits (ClockSleep) pass at once and its tick count moves by what
// they asked for, so that waits of seconds and their limits come in no time.
#pragma once

#include "foundation/SystemClock.h"

namespace testbed {

class InstantClock {
public:
    InstantClock();
    ~InstantClock();
    InstantClock(const InstantClock&) = delete;
    InstantClock& operator=(const InstantClock&) = delete;

    // The milliseconds slept and the number of sleeps since the clock was made.
    DWORD Slept() const;
    DWORD Sleeps() const;

private:
    SYSTEM_CLOCK_TABLE m_saved;
};

} // namespace testbed
