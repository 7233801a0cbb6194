// The platform's bitness queries, asked of Windows alone.
#include "foundation/system/PlatformBitness.h"

#include "foundation/core/SystemExports.h"

BOOL IsOS64Bit()
{
#ifdef _WIN64
    // A 64-bit program cannot run on anything but 64-bit Windows.
    return TRUE;
#else
    // Windows 2000 lacks the function; it only ever ran as 32-bit.
    typedef void(WINAPI * PFN_GET_NATIVE_SYSTEM_INFO)(LPSYSTEM_INFO);
    PFN_GET_NATIVE_SYSTEM_INFO pfnGetNativeSystemInfo =
        GetSystemExportAs<PFN_GET_NATIVE_SYSTEM_INFO>("Kernel32.dll", "GetNativeSystemInfo");
    if (pfnGetNativeSystemInfo == NULL) {
        return FALSE;
    }
    SYSTEM_INFO info;
    ZeroMemory(&info, sizeof(info));
    pfnGetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
#endif
}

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
