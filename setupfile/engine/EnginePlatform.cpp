// The real entries of the engine's platform table.
#include "setupfile/engine/EnginePlatform.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/OSVersion.h"

namespace {

// Keeps two tables of system queries: a constant one with the real functions and a changeable one
// that starts as its copy. GetEnginePlatform hands out the changeable table by reference, so an
// entry replaced through it acts on every later caller in the process. Assigning
// GetRealEnginePlatform's table to it brings the real entries back.
#define WINDOWS_CURRENT_VERSION_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
#define PROGRAM_FILES_NATIVE_VALUE "ProgramFilesDir"
#define PROGRAM_FILES_32_VALUE "ProgramFilesDir (x86)"

// The folders as Windows records them in its own key (64-bit view), not as the environment of
// whoever started the program says.
BOOL RealGetProgramFilesFolders(LPSTR pszProgramFiles32, LPSTR pszProgramFilesNative)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    char sz32[MAX_PATH] = {};
    char szNative[MAX_PATH] = {};
    // One byte less than the buffer is offered, so the last byte keeps its zero even when the
    // stored text has no terminator.
    DWORD dwSize32 = sizeof(sz32) - 1;
    DWORD dwSizeNative = sizeof(szNative) - 1;
    // Both folders must be known. 32-bit Windows has no "(x86)" value, so the answer there is
    // FALSE.
    if (key.ReadValue(WINDOWS_CURRENT_VERSION_KEY, PROGRAM_FILES_32_VALUE, sz32, &dwSize32) == 0 ||
        key.ReadValue(WINDOWS_CURRENT_VERSION_KEY, PROGRAM_FILES_NATIVE_VALUE, szNative, &dwSizeNative) == 0 ||
        sz32[0] == '\0' || szNative[0] == '\0') {
        return FALSE;
    }
    // The caller's buffers are written after both reads succeeded; on FALSE they are unchanged.
    lstrcpynA(pszProgramFiles32, sz32, MAX_PATH);
    lstrcpynA(pszProgramFilesNative, szNative, MAX_PATH);
    return TRUE;
}

const ENGINE_PLATFORM_TABLE g_realEnginePlatform = {GetOSPlatform, IsOS64Bit, RealGetProgramFilesFolders,
                                                    GetNetworkConnectStatus};
ENGINE_PLATFORM_TABLE g_enginePlatform = g_realEnginePlatform;

} // namespace

ENGINE_PLATFORM_TABLE& GetEnginePlatform()
{
    return g_enginePlatform;
}

const ENGINE_PLATFORM_TABLE& GetRealEnginePlatform()
{
    return g_realEnginePlatform;
}
