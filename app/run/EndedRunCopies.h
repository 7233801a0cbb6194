// The copies' folders that runs ended from outside (a caller that ends the launcher ends its copy
// too) leave in the Windows temporary folder: a launcher marks its copy and holds the mark for its
// whole life, so the next run that makes a copy can tell a folder no run holds any more.
#pragma once

#include "foundation/core/OwnedHandles.h"
#include "framework/CString.h"

#include <windows.h>

// The stream of a copy's folder that its launcher writes and holds: it holds the copy's folder name
// and program name ("<folder>\<program>"). A folder's stream goes with no copy of a file in it.
#define COPY_RUN_MARK_STREAM ":YORCopyRunHeld"

// Marks the folder of pszCopy (the program file in the run's own fresh administrators-only folder)
// as the copy's folder of a live run, held open in *phMark, which the launcher keeps while the copy
// may be there: the hold shares no deletion. FALSE (logged) when it could not be written.
BOOL HoldCopyRunMark(LPCSTR pszCopy, CKernelHandle* phMark);

// The launcher is done with its copy: the hold ends and the mark goes.
void ReleaseCopyRunMark(LPCSTR pszCopy, CKernelHandle* phMark);

// Removes (RemoveTreeWithoutFollowing) each folder directly in the Windows temporary folder that an
// ended run left: it carries a mark that names it and its program, no one holds that mark,
// the folder lies in an administrators-only tree and its copy is not kept for a continuation after a
// restart. Each folder removed is logged; the answer names them, each followed by
// ENDED_RUN_COPIES_SEPARATOR (a character no path holds), for a log that starts later.
#define ENDED_RUN_COPIES_SEPARATOR '|'
CString RemoveCopiesOfEndedRuns();

// The log line of each folder such an answer names: a launcher keeps no log of its own, and its
// copy's run log says what the launcher removed.
void LogCopiesOfEndedRunsRemoved(const CString& csRemoved);
