// The journal of a helper program: one line per thing it did or refused, appended to
// "<ProgramData>\YORJournals\<program file>.journal", so that what a service did out of sight can
// be read afterwards. The folder is the administrators' own: the services run as SYSTEM.
#pragma once

#include <windows.h>

// The journals' folder below the common application-data folder (ProgramData).
#define HELPER_JOURNAL_FOLDER "\\YORJournals"
// A journal stops growing at this size: later lines are dropped.
constexpr DWORD HELPER_JOURNAL_MAX_BYTES = 1024 * 1024;

// The journal's path for this program into pszPath (MAX_PATH characters).
BOOL GetJournalPath(LPSTR pszPath);

// Appends "<process id>: <text>" as one line. Nothing is written where the folder cannot be made
// the administrators' own, the journal is a link or has a second name, or it is full.
void Journal(const char* pszFormat, ...) __attribute__((format(ms_printf, 1, 2)));
