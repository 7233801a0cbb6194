// The run's factor on the tests' waits, read once from the environment.
#include "testbed/WaitScale.h"

#include <stdlib.h>

namespace testbed {

namespace {

// Turns the variable's text into a whole factor and multiplies waits by it; text that does not
// parse to a number in range counts as 1.
const char kScaleVariable[] = "TEST_TIMEOUT_SCALE";

DWORD ReadWaitScale()
{
    char szValue[16] = "";
    const DWORD cch = GetEnvironmentVariableA(kScaleVariable, szValue, sizeof szValue);
    // 0 means unset or empty; for a value too long for the buffer the call returns the size it
    // needs.
    if (cch == 0 || cch >= sizeof szValue)
        return 1;
    char* pEnd = nullptr;
    const unsigned long ulScale = strtoul(szValue, &pEnd, 10);
    if (pEnd == szValue || *pEnd != '\0' || ulScale < 1 || ulScale > MAXDWORD)
        return 1;
    return static_cast<DWORD>(ulScale);
}

} // namespace

DWORD WaitScale()
{
    static const DWORD dwScale = ReadWaitScale();
    return dwScale;
}

DWORD ScaledWait(DWORD dwMs)
{
    if (dwMs == INFINITE)
        return INFINITE;
    const ULONGLONG ullScaled = static_cast<ULONGLONG>(dwMs) * WaitScale();
    // The 64-bit product cannot wrap: 3000000000 times 2 is 6000000000, which becomes 4294967294,
    // a long but finite wait.
    return ullScaled >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ullScaled);
}

} // namespace testbed
