// The running program's own file, which carries the package's archive: opened once, at its first
// use, and held for the rest of the process. Others may read it but neither write, rename nor
// delete it, so everything the run reads from it later comes from the file that was checked.
#pragma once

#include <windows.h>

// The held file (owned here: never closed by the caller), or NULL when it could not be opened or
// is not the file the program runs from. Asked once; the answer stands for the process.
HANDLE GetOwnProgramFile();
