// The platform code: the running Windows version and bitness in one number, by which install
// paths and workarounds are chosen, and its name as the log prints it.
#pragma once

#include <windows.h>

// Codes in their fixed order; install-path tables and saved records depend on the numbers.
enum : DWORD {
    OS_NONE = 0,
    OS_WIN2K = 1,
    OS_WINXP = 2,
    OS_WINXP64 = 3,
    OS_WIN2003SERVER = 4,
    OS_WIN2003SERVER64 = 5,
    OS_WINVISTA = 6,
    OS_WINVISTA64 = 7,
    OS_WIN7_32 = 8,
    OS_WIN7_64 = 9,
    OS_WIN8_32 = 10,
    OS_WIN8_64 = 11,
    OS_WIN81_32 = 12,
    OS_WIN81_64 = 13,
    OS_WIN10_32 = 14,
    OS_WIN10_64 = 15,
    OS_PLATFORM_COUNT = 16
};

// The code of the running Windows (corrected version and bitness); OS_NONE when the version
// cannot be read.
DWORD GetOSPlatform();

// The code for a version record and bitness: the rule GetOSPlatform applies.
DWORD GetOSPlatformFromVersion(const OSVERSIONINFOEXW& version, BOOL bOS64Bit);

// "OS_NONE" ... "OS_WIN10-64"; "OS_NONE" for a number outside the codes.
LPCSTR GetOSPlatformName(DWORD dwPlatform);

// TRUE from Windows 7 32-bit up to Windows 8.1 32-bit in code order (OS_WIN7_32 ... OS_WIN81_32).
BOOL IsOSWin7ToWin81x86();
