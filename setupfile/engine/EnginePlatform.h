// What the setup-file engine asks of the running system: the OS platform code, whether Windows
// is 64-bit, the 32-bit and native Program Files folders, and the network state. It asks through
// this table, so that tests reach the 32-bit-Windows branches, every platform code and every
// network state in any build; the real entries are the foundation's queries.
#pragma once

#include <windows.h>

struct ENGINE_PLATFORM_TABLE {
    // One of the OS_ codes of foundation/system/OSPlatform.h.
    DWORD (*pfnGetOSPlatform)();
    // TRUE on 64-bit Windows (also for this 32-bit program under WOW64).
    BOOL (*pfnIsOS64Bit)();
    // The 32-bit and the native Program Files folders (MAX_PATH each); FALSE when either is
    // unknown, and then no path is rewritten from one to the other.
    BOOL (*pfnGetProgramFilesFolders)(LPSTR pszProgramFiles32, LPSTR pszProgramFilesNative);
    // One of the NETWORK_STATUS_ values of foundation/system/MachineSensing.h.
    DWORD (*pfnGetNetworkConnectStatus)();
};

// The table in use; tests may replace it and must restore it.
ENGINE_PLATFORM_TABLE& GetEnginePlatform();
const ENGINE_PLATFORM_TABLE& GetRealEnginePlatform();
