// The one question the hand-overs to a 64-bit installer ask: is this program a 32-bit process
// running on 64-bit Windows (what IsWow64Process says of the running process)? Such a process
// cannot install drivers there. A build for x86_64 answers FALSE and installs in-process. Tests
// put an answer of their own in place (testbed/FakeProcessBitness.h).
#pragma once

#include <windows.h>

BOOL Is32BitProcessOn64BitWindows();

// The query in use; SetProcessBitnessQuery puts another in place (NULL: the real one again) and
// answers the previous one.
typedef BOOL (*PROCESS_BITNESS_QUERY)();
PROCESS_BITNESS_QUERY SetProcessBitnessQuery(PROCESS_BITNESS_QUERY pfnQuery);
