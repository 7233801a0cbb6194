// Ending the processes of a stop list: a listed executable name ends exactly the processes of
// that name, never this process nor the processes it descends from (a parent instance of this
// program waiting for it), and each ending is awaited.
#pragma once

#include <windows.h>

// Ends every running process whose executable base name equals the name's base name without
// regard to case (".EXE" added to a name without extension), except this process and its
// ancestors; each is awaited for EXIT_WAIT_LIMIT_MS at most (the clock seam's time) and logged.
// The number of processes that ended; 0 also when no process list can be taken (logged).
int StopProcessesByExactName(LPCSTR pszName);
