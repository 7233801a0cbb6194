// The account that owns a process (the process queries themselves are members of CFileUtils).
#pragma once

#include <windows.h>

// The user name (without domain) of the account that owns the process, or of the current process
// when hProcess is NULL; NULL when it cannot be read. The text stays valid until the next call
// on the same thread.
LPCSTR GetProcessAccountName(HANDLE hProcess = NULL);
