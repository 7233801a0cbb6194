/*
 * Checks by table how a version record and a bitness flag become one OS code, and how a code
 * becomes its name. The records are built by hand in MakeVersion, so the results do not depend on
 * the Windows that runs the test. The name test counts up from 0, so it also fixes the codes as
 * consecutive numbers in the order of its list.
 */
#include "foundation/system/OSPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whatever is not passed in, such as build number and service pack, stays zero, so a code may
// depend only on the four arguments and the bitness.
OSVERSIONINFOEXW MakeVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, BYTE bProductType)
{
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwPlatformId = dwPlatformId;
    version.dwMajorVersion = dwMajor;
    version.dwMinorVersion = dwMinor;
    version.wProductType = bProductType;
    return version;
}

} // namespace

TEST(OSPlatform, VersionAndBitnessGiveTheirCode)
{
    const DWORD NT = VER_PLATFORM_WIN32_NT;
    const BYTE WS = VER_NT_WORKSTATION;
    const BYTE SRV = VER_NT_SERVER;
    struct Row { DWORD platformId; DWORD major; DWORD minor; BYTE productType; BOOL b64; DWORD code; };
    // Version 5.2 is the one that needs more than its number: a 64-bit workstation is XP, while a
    // 32-bit workstation counts as Server 2003. From 6.0 on the product type no longer matters, as
    // the 6.1 server row shows. Minor versions from 6.4 upwards count as Windows 10, but 5.3 has
    // no code.
    const Row rows[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, FALSE, OS_NONE},
        {NT, 4, 0, WS, FALSE, OS_NONE},
        {NT, 5, 0, WS, FALSE, OS_WIN2K},
        {NT, 5, 1, WS, FALSE, OS_WINXP},
        {NT, 5, 2, WS, TRUE, OS_WINXP64},
        {NT, 5, 2, WS, FALSE, OS_WIN2003SERVER},
        {NT, 5, 2, SRV, FALSE, OS_WIN2003SERVER},
        {NT, 5, 2, SRV, TRUE, OS_WIN2003SERVER64},
        {NT, 5, 2, VER_NT_DOMAIN_CONTROLLER, TRUE, OS_WIN2003SERVER64},
        {NT, 5, 3, WS, FALSE, OS_NONE},
        {NT, 6, 0, WS, FALSE, OS_WINVISTA},
        {NT, 6, 0, WS, TRUE, OS_WINVISTA64},
        {NT, 6, 1, WS, FALSE, OS_WIN7_32},
        {NT, 6, 1, SRV, TRUE, OS_WIN7_64},
        {NT, 6, 2, WS, FALSE, OS_WIN8_32},
        {NT, 6, 2, WS, TRUE, OS_WIN8_64},
        {NT, 6, 3, WS, FALSE, OS_WIN81_32},
        {NT, 6, 3, WS, TRUE, OS_WIN81_64},
        {NT, 6, 4, WS, FALSE, OS_WIN10_32},
        {NT, 6, 4, WS, TRUE, OS_WIN10_64},
        {NT, 6, 9, WS, TRUE, OS_WIN10_64},
        {NT, 10, 0, WS, FALSE, OS_WIN10_32},
        {NT, 10, 0, WS, TRUE, OS_WIN10_64},
    };
    for (const Row& row : rows) {
        OSVERSIONINFOEXW version = MakeVersion(row.platformId, row.major, row.minor, row.productType);
        // The product type is a BYTE, which a stream would print as a character, hence the cast.
        EXPECT_EQ(GetOSPlatformFromVersion(version, row.b64), row.code)
            << "platform " << row.platformId << " version " << row.major << "." << row.minor
            << " product type " << int(row.productType) << (row.b64 ? " 64-bit" : " 32-bit");
    }
}

TEST(OSPlatform, NamesFollowTheCodes)
{
    const char* const names[] = {
        "OS_NONE", "OS_WIN2K", "OS_WINXP", "OS_WINXP64", "OS_WIN2003SERVER", "OS_WIN2003SERVER64",
        "OS_WINVISTA", "OS_WINVISTA64", "OS_WIN7-32", "OS_WIN7-64", "OS_WIN8-32", "OS_WIN8-64",
        "OS_WIN8.1-32", "OS_WIN8.1-64", "OS_WIN10-32", "OS_WIN10-64",
    };
    // Must stop the test on a mismatch, because the loop below indexes the array by code.
    ASSERT_EQ(ARRAYSIZE(names), size_t(OS_PLATFORM_COUNT));
    for (DWORD code = 0; code < OS_PLATFORM_COUNT; ++code) {
        EXPECT_STREQ(GetOSPlatformName(code), names[code]) << "code " << code;
    }
    // The first code past the end and the largest DWORD both fall back to the name of code 0.
    EXPECT_STREQ(GetOSPlatformName(OS_PLATFORM_COUNT), "OS_NONE");
    EXPECT_STREQ(GetOSPlatformName(0xFFFFFFFF), "OS_NONE");
}
