// Whether Windows is 64-bit, asked of Windows alone (whether this process runs under WOW64 lies in
// RunningUnderWow64.cpp: the helper programs ask the first only).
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
