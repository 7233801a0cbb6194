// The platform code of the running Windows and its name.
#include "foundation/system/OSPlatform.h"

#include "foundation/system/OSVersion.h"

namespace {

// Indexed by the platform code, so the order must follow the enum in OSPlatform.h: entry 8,
// OS_WIN7_32, is "OS_WIN7-32".
const char* const kPlatformNames[OS_PLATFORM_COUNT] = {
    "OS_NONE",          "OS_WIN2K",           "OS_WINXP",    "OS_WINXP64",
    "OS_WIN2003SERVER", "OS_WIN2003SERVER64", "OS_WINVISTA", "OS_WINVISTA64",
    "OS_WIN7-32",       "OS_WIN7-64",         "OS_WIN8-32",  "OS_WIN8-64",
    "OS_WIN8.1-32",     "OS_WIN8.1-64",       "OS_WIN10-32", "OS_WIN10-64",
};

DWORD ByBitness(BOOL bOS64Bit, DWORD dwCode32, DWORD dwCode64)
{
    return bOS64Bit ? dwCode64 : dwCode32;
}

} // namespace

DWORD GetOSPlatformFromVersion(const OSVERSIONINFOEXW& version, BOOL bOS64Bit)
{
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        return OS_NONE;
    }
    DWORD dwMajor = version.dwMajorVersion;
    DWORD dwMinor = version.dwMinorVersion;
    if (dwMajor < 5) {
        return OS_NONE;
    }
    if (dwMajor == 5) {
        switch (dwMinor) {
        case 0:
            return OS_WIN2K;
        case 1:
            return OS_WINXP;
        case 2:
            // Windows Server 2003 and 64-bit XP share version 5.2. The product type is consulted
            // only on 64-bit, where a workstation means XP; a 32-bit 5.2 is taken as the server.
            if (!bOS64Bit) {
                return OS_WIN2003SERVER;
            }
            return version.wProductType == VER_NT_WORKSTATION ? OS_WINXP64 : OS_WIN2003SERVER64;
        default:
            return OS_NONE;
        }
    }
    if (dwMajor == 6) {
        switch (dwMinor) {
        case 0:
            return ByBitness(bOS64Bit, OS_WINVISTA, OS_WINVISTA64);
        case 1:
            return ByBitness(bOS64Bit, OS_WIN7_32, OS_WIN7_64);
        case 2:
            return ByBitness(bOS64Bit, OS_WIN8_32, OS_WIN8_64);
        case 3:
            return ByBitness(bOS64Bit, OS_WIN81_32, OS_WIN81_64);
        // Minor 4 and above leave the switch for the Windows 10 return below, which major 7 and
        // higher reach too.
        default:
            break;
        }
    }
    // 6.4 (how Windows 10 is counted) and every later version.
    return ByBitness(bOS64Bit, OS_WIN10_32, OS_WIN10_64);
}

DWORD GetOSPlatform()
{
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    // GetVersionExW needs the size set beforehand, and ZeroMemory would wipe it, so this comes
    // after.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExFixed(&version)) {
        return OS_NONE;
    }
    // The version is already corrected here: a Windows 10 that reports 6.2 was raised to 6.4, so
    // 64-bit gives OS_WIN10_64 and not OS_WIN8_64.
    return GetOSPlatformFromVersion(version, IsOS64Bit());
}

LPCSTR GetOSPlatformName(DWORD dwPlatform)
{
    // The code is unsigned, so this one test keeps the index within 0 to 15.
    if (dwPlatform >= OS_PLATFORM_COUNT) {
        return kPlatformNames[OS_NONE];
    }
    return kPlatformNames[dwPlatform];
}

BOOL IsOSWin7ToWin81x86()
{
    DWORD dwPlatform = GetOSPlatform();
    return dwPlatform >= OS_WIN7_32 && dwPlatform <= OS_WIN81_32;
}
