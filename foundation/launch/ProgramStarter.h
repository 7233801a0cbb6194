// One start of a program as the launchers make it (CFileUtils::SpawnApp, SpawnAnotherYOR): the
// shell's execute call first where the shell can elevate or pick the program's way of starting,
// then a plain process creation.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>

class CLogScope;

struct PROGRAM_START {
    LPCSTR pszVerb;               // the shell's verb: "open", or "runas" to ask for elevation
    CString csProgram;            // the program as the caller quotes it
    LPCSTR pszArgs;               // the arguments, or NULL
    LPCSTR pszWorkingDir;         // NULL: the caller's own
    int nShowCmd;                 // the shell's show command
    BOOL bShowInCreate;           // the process creation passes nShowCmd too (else the program's default)
    BOOL bTryShell;               // FALSE: the process creation alone (Windows before Vista)
    DWORD dwPauseBeforeCreateMs;  // a pause before the process creation
    int nMaxCommandLine;          // a longer "program args" line is not started by process creation
};

// Starts the program; hProcess gets the new process (it may stay empty when the shell starts the
// program without a process of its own). FALSE when neither way started it.
BOOL StartProgram(CLogScope& log, const PROGRAM_START& start, CKernelHandle& hProcess);
