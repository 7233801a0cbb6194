// The journal of a helper program: one line per thing it did or refused, appended to
// "<Windows folder>\Temp\<program file>.journal", so that what a service did out of sight can be
// read afterwards.
#pragma once

#include <windows.h>

// The journal's path for this program into pszPath (MAX_PATH characters).
BOOL GetJournalPath(LPSTR pszPath);

// Appends "<process id>: <text>" as one line.
void Journal(const char* pszFormat, ...) __attribute__((format(ms_printf, 1, 2)));
