// Whether this process runs under WOW64 (PlatformBitness.h), asked of Windows alone.
#include "foundation/system/PlatformBitness.h"

#include "foundation/core/SystemExports.h"

BOOL IsRunningUnderWow64()
{
    typedef BOOL(WINAPI * PFN_ISWOW64PROCESS)(HANDLE, PBOOL);
    PFN_ISWOW64PROCESS pfnIsWow64Process =
        GetSystemExportAs<PFN_ISWOW64PROCESS>("Kernel32.dll", "IsWow64Process");
    BOOL bWow64 = FALSE;
    if (pfnIsWow64Process == NULL || !pfnIsWow64Process(GetCurrentProcess(), &bWow64))
        return FALSE;
    return bWow64 ? TRUE : FALSE;
}
