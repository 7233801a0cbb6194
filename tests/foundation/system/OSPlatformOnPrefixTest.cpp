// The platform code in real Wine prefixes of each Windows version (tests/CMakeLists.txt runs this
// test once per prefix, naming it in TESTBED_PREFIX). The expected rows follow the rules for the
// codes; the product-name column only guards against a prefix that was not set up as named.
//
// What Wine's "winecfg -v" writes, measured: the test program carries the program's compatibility
// section, so GetVersionExW reports 6.3 on win81 and 10.0 on win10 (without it, 6.2 on both); a
// reported 10.0 is never lowered to the 6.4 that stands for Windows 10 otherwise. "CurrentVersion"
// is "6.3" on win81 but "10.0" on win10 (Windows 10 itself writes "6.3"), so the 8.1 test answers
// FALSE in Wine's win10 while its product name "Microsoft Windows 10" still makes it Windows 10.
// winxp64 reports 5.2 as a workstation, win2003 as a server.
#include "foundation/system/OSPlatform.h"
#include "foundation/system/OSVersion.h"
#include "testbed/RawRegistry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

struct PrefixRow {
    const char* prefix;
    const char* productNamePart;
    BOOL os64Bit;
    DWORD major;
    DWORD minor;
    BOOL vistaOrGreater;
    BOOL windows81OrGreater;
    BOOL windows10;
    DWORD code;
    const char* name;
    // Codes OS_WIN7_32 to OS_WIN81_32 in code order, so 64-bit 7 and 8 are inside the range.
    BOOL win7ToWin81x86;
};

const PrefixRow kPrefixRows[] = {
    {"win64-winxp64", "Windows XP", TRUE, 5, 2, FALSE, FALSE, FALSE, OS_WINXP64, "OS_WINXP64", FALSE},
    {"win64-win2003", "2003", TRUE, 5, 2, FALSE, FALSE, FALSE, OS_WIN2003SERVER64, "OS_WIN2003SERVER64", FALSE},
    {"win64-vista", "Vista", TRUE, 6, 0, TRUE, FALSE, FALSE, OS_WINVISTA64, "OS_WINVISTA64", FALSE},
    {"win64-win7", "Windows 7", TRUE, 6, 1, TRUE, FALSE, FALSE, OS_WIN7_64, "OS_WIN7-64", TRUE},
    {"win64-win8", "Windows 8", TRUE, 6, 2, TRUE, FALSE, FALSE, OS_WIN8_64, "OS_WIN8-64", TRUE},
    {"win64-win81", "Windows 8.1", TRUE, 6, 3, TRUE, TRUE, FALSE, OS_WIN81_64, "OS_WIN8.1-64", FALSE},
    {"win64-win10", "Windows 10", TRUE, 10, 0, TRUE, FALSE, TRUE, OS_WIN10_64, "OS_WIN10-64", FALSE},
    {"win32-winxp", "Windows XP", FALSE, 5, 1, FALSE, FALSE, FALSE, OS_WINXP, "OS_WINXP", FALSE},
    {"win32-win7", "Windows 7", FALSE, 6, 1, TRUE, FALSE, FALSE, OS_WIN7_32, "OS_WIN7-32", TRUE},
    {"win32-win81", "Windows 8.1", FALSE, 6, 3, TRUE, TRUE, FALSE, OS_WIN81_32, "OS_WIN8.1-32", TRUE},
    {"win32-win10", "Windows 10", FALSE, 10, 0, TRUE, FALSE, TRUE, OS_WIN10_32, "OS_WIN10-32", FALSE},
};

const PrefixRow* FindRow(const std::string& prefix)
{
    for (const PrefixRow& row : kPrefixRows) {
        if (prefix == row.prefix) {
            return &row;
        }
    }
    return NULL;
}

} // namespace

TEST(OSPlatformOnPrefix, CodeAndQueriesMatchThePrefixWindows)
{
    const char* pszPrefix = getenv("TESTBED_PREFIX");
    if (pszPrefix == NULL || pszPrefix[0] == '\0') {
        GTEST_SKIP() << "runs only in the per-version prefixes (TESTBED_PREFIX)";
    }
    const PrefixRow* pRow = FindRow(pszPrefix);
    ASSERT_NE(pRow, nullptr) << "no expected row for prefix " << pszPrefix;
    const PrefixRow& row = *pRow;
    SCOPED_TRACE(row.prefix);

    DWORD dwType = REG_NONE;
    std::string productName;
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                     row.os64Bit ? KEY_WOW64_64KEY : 0, "ProductName", dwType, productName));
    ASSERT_NE(productName.find(row.productNamePart), std::string::npos)
        << "the prefix is not set up as " << row.prefix << ": ProductName " << productName;

    EXPECT_EQ(IsOS64Bit(), row.os64Bit);
    EXPECT_EQ(IsVistaOrGreater(), row.vistaOrGreater);
    EXPECT_EQ(IsWindows81OrGreater(), row.windows81OrGreater);
    EXPECT_EQ(IsWindows10(), row.windows10);

    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExFixed(&version));
    EXPECT_EQ(version.dwMajorVersion, row.major);
    EXPECT_EQ(version.dwMinorVersion, row.minor);

    EXPECT_EQ(GetOSPlatform(), row.code);
    EXPECT_STREQ(GetOSPlatformName(GetOSPlatform()), row.name);
    EXPECT_EQ(IsOSWin7ToWin81x86(), row.win7ToWin81x86);
}
