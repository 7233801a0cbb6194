// Stand-ins for the launcher's calls (program start, system tool paths, argument quoting), with
// the same meaning, until those land in this layer.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// SPAWNAPP_STARTED ORed with the exit code (259 while it still runs), 0 when nothing started.
constexpr DWORD PENDING_SPAWNAPP_STARTED = 0x10000000;
DWORD PendingSpawnApp(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess, BOOL bNoQuotes,
                      DWORD dwStartAppTimeOut, int nShowCmd, DWORD dwFlags);
BOOL PendingSystemToolPath(LPCSTR pszToolFile, CString& csPath);
BOOL PendingQuotePathArgument(LPCSTR pszPath, CString& csQuoted);

// 1 when the file is gone, 0 when it is not.
DWORD PendingDeleteAFile(LPCSTR pszPath);
// TRUE when a process runs the program at exactly this path.
BOOL PendingIsAppRunning(LPCSTR pszFullPath);
