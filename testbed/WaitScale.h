// How long a test waits for what another thread or process does (a window, a dialog, a service, a
// started program): the bound the test names, times the run's TEST_TIMEOUT_SCALE, the factor that
// also stretches every test's own time limit under emulation (cmake/TestTimeouts.cmake hands it
// to the test programs); 1 where it is not set. Every wait of the test bed goes through here.
#pragma once

#include <windows.h>

namespace testbed {

// The run's factor (at least 1).
DWORD WaitScale();

// dwMs times the factor; INFINITE stays so, and a product beyond the range is INFINITE - 1.
DWORD ScaledWait(DWORD dwMs);

} // namespace testbed
