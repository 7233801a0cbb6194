// The administrators-only copy a continuation after a restart is left to: a run from the copy that
// leaves its continuation names the copy, whose folder then stays until the continuation has run
// (and that run removes it).
#pragma once

#include "framework/CString.h"

#include <windows.h>

// TRUE when the continuation left for the next start (the RunOnce entry "YORContinue") starts the
// program file pszCopy.
BOOL IsCopyNamedByContinuation(LPCSTR pszCopy);
// Marks the copy as the one the continuation starts (a named stream of its own file, which no
// copied package file carries). FALSE when the mark could not be written.
BOOL MarkCopyKeptForContinuation(LPCSTR pszCopy);
// TRUE when the program is such a kept copy: a marked file in a folder of its own directly in the
// Windows temporary folder.
BOOL IsKeptContinuationCopy(LPCSTR pszProgram);
// At the end of the continuation's run from the kept copy: unless it left another continuation
// that starts the copy, the folder's files go now, and the running program's file and the folder
// at the next restart.
void RemoveKeptContinuationCopy(LPCSTR pszProgram);

// The RunOnce key these read (tests give a key of their own); answers the previous one.
CString SetContinuationRunOnceKey(LPCSTR pszKey);
