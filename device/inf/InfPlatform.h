// What the INF reader's section choosers ask of the running system: the Windows version and
// build, and the processor architecture. They ask through this table, so that tests reach any
// Windows (32-bit ones, other builds) with tables of their own; the real entries are the
// foundation's corrected version query and the native system information.
#pragma once

#include <windows.h>

struct INF_PLATFORM_TABLE {
    // Major, minor and build; FALSE when the version cannot be read.
    BOOL (*pfnGetVersion)(DWORD* pdwMajor, DWORD* pdwMinor, DWORD* pdwBuild);
    // "AMD64" or "X86" into pszOut (at least 6 bytes); FALSE, with pszOut untouched, for any other.
    BOOL (*pfnGetArchitecture)(LPSTR pszOut);
};

// The table in use; tests may replace it and must restore it.
INF_PLATFORM_TABLE& GetInfPlatform();
const INF_PLATFORM_TABLE& GetRealInfPlatform();

// The native architecture as the running system reports it: GetNativeSystemInfo from the loaded
// KERNEL32 when it has it, else GetSystemInfo.
BOOL QueryNativeArchitecture(LPSTR pszOut);

// The OS platform code (foundation/system/OSPlatform.h) of a version and architecture text.
DWORD InfPlatformCode(DWORD dwMajor, DWORD dwMinor, LPCSTR pszArchitecture);
