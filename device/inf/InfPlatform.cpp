// The real entries of the choosers' platform table.
#include "device/inf/InfPlatform.h"

#include "foundation/system/OSPlatform.h"
#include "foundation/system/OSVersion.h"

#include <string.h>

namespace {

// Reads the Windows version and the native processor architecture and offers both through a table
// of function pointers. Two tables start with the same entries: g_platform is handed out for use
// and may be replaced, while the const g_realPlatform keeps the originals to restore from.
// QueryNativeArchitecture is a table entry and can also be called directly.
BOOL RealGetVersion(DWORD* pdwMajor, DWORD* pdwMinor, DWORD* pdwBuild)
{
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExFixed(&version)) {
        return FALSE;
    }
    *pdwMajor = version.dwMajorVersion;
    *pdwMinor = version.dwMinorVersion;
    *pdwBuild = version.dwBuildNumber;
    return TRUE;
}

const INF_PLATFORM_TABLE g_realPlatform = {RealGetVersion, QueryNativeArchitecture};
INF_PLATFORM_TABLE g_platform = {RealGetVersion, QueryNativeArchitecture};

BOOL ArchitectureText(WORD wArchitecture, LPSTR pszOut)
{
    if (wArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        // With its terminator this text fills all 6 bytes that the table asks callers to provide.
        strcpy(pszOut, "AMD64");
        return TRUE;
    }
    if (wArchitecture == PROCESSOR_ARCHITECTURE_INTEL) {
        strcpy(pszOut, "X86");
        return TRUE;
    }
    return FALSE;
}

} // namespace

INF_PLATFORM_TABLE& GetInfPlatform() { return g_platform; }
const INF_PLATFORM_TABLE& GetRealInfPlatform() { return g_realPlatform; }

BOOL QueryNativeArchitecture(LPSTR pszOut)
{
    // KERNEL32 is loaded in every process: its handle needs no reference of our own.
    typedef void(WINAPI * PFN_GETNATIVESYSTEMINFO)(LPSYSTEM_INFO);
    HMODULE hKernel32 = GetModuleHandleA("KERNEL32.DLL");
    PFN_GETNATIVESYSTEMINFO pfnNative =
        hKernel32 != NULL ? reinterpret_cast<PFN_GETNATIVESYSTEMINFO>(
                                GetProcAddress(hKernel32, "GetNativeSystemInfo"))
                          : NULL;
    SYSTEM_INFO info;
    if (pfnNative != NULL) {
        ZeroMemory(&info, sizeof info);
        pfnNative(&info);
        // An architecture without a text here, such as ARM64, does not end the query:
        // GetSystemInfo is asked as well, and its answer decides.
        if (ArchitectureText(info.wProcessorArchitecture, pszOut)) {
            return TRUE;
        }
    }
    ZeroMemory(&info, sizeof info);
    GetSystemInfo(&info);
    return ArchitectureText(info.wProcessorArchitecture, pszOut);
}

DWORD InfPlatformCode(DWORD dwMajor, DWORD dwMinor, LPCSTR pszArchitecture)
{
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof version);
    version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    version.dwMajorVersion = dwMajor;
    version.dwMinorVersion = dwMinor;
    // Client and server Windows share version numbers such as 10.0, so the product type is fixed
    // to a workstation. Architecture text other than "AMD64", in any letter case, passes FALSE
    // below.
    version.wProductType = VER_NT_WORKSTATION;
    return GetOSPlatformFromVersion(version, lstrcmpiA(pszArchitecture, "AMD64") == 0);
}
