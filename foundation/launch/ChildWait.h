// The wait for a started child process that the launcher and the registry-described start
// lists share: steps of SPAWNAPP_WAIT_STEP_MS up to a limit, logged in the caller's scope.
#pragma once

#include <windows.h>

class CLogScope;

// Waits for the child in steps, counting SPAWNAPP_WAIT_STEP_MS per step, until it ends or the
// count reaches the limit; a child that outlives the limit is left running. Logs "Child process
// signalled success" or "Time Out - <count>" (detail), or a failed wait.
void WaitForChild(CLogScope& log, HANDLE hProcess, ULONGLONG ullLimitMs);
