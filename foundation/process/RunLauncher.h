// The launcher of a run from the administrators-only copy: the program started where the user put
// it, which waits while its copy does the job. To the program's own process rules the two are one
// run: the copy never stops its launcher, nor counts it as another running instance.
#pragma once

#include <windows.h>

// Names the process this run stands in for (0: none). Set once, early, in the copy.
void SetRunLauncherProcess(DWORD dwProcessId);
// The launcher's process ID, 0 in any run that is no copy.
DWORD GetRunLauncherProcess();
// TRUE for this process and for the launcher it stands in for.
BOOL IsProcessOfThisRun(DWORD dwProcessId);
// The process that started this one, by the system's record of it; 0 when it cannot be read.
DWORD GetParentProcessId();
