/*
 * Covers how the Windows version is worked out when the system's own report is too low or
 * incomplete. The raising of a version and the readings of the registry texts get their input from
 * tables, so they give the same result on any machine. Only the GetVersionExFixed tests ask the
 * running system, and they compare two of its answers instead of expecting a fixed version.
 */
#include "foundation/system/OSVersion.h"

#include <gtest/gtest.h>

TEST(OSVersion, RaiseVersionToTargetNeverLowers)
{
    struct Row { DWORD major; DWORD minor; DWORD targetMajor; DWORD targetMinor; DWORD wantMajor; DWORD wantMinor; };
    // Major and minor are compared as a pair, major first: 7.0 stays 7.0 against 6.4 although its
    // minor number is smaller, and 5.2 raised to 6.3 takes over both numbers.
    const Row rows[] = {
        {6, 2, 6, 4, 6, 4},   // Windows 10 as a program without manifest sees it
        {10, 0, 6, 4, 10, 0}, // Windows 10 as a program with manifest sees it
        {6, 2, 6, 3, 6, 3},
        {6, 3, 6, 3, 6, 3},
        {6, 4, 6, 3, 6, 4},
        {6, 5, 6, 4, 6, 5},
        {5, 2, 6, 3, 6, 3},
        {7, 0, 6, 4, 7, 0},
    };
    for (const Row& row : rows) {
        OSVERSIONINFOEXW version;
        ZeroMemory(&version, sizeof(version));
        version.dwMajorVersion = row.major;
        version.dwMinorVersion = row.minor;
        RaiseVersionToTarget(version, row.targetMajor, row.targetMinor);
        EXPECT_EQ(version.dwMajorVersion, row.wantMajor) << row.major << "." << row.minor << " to "
                                                          << row.targetMajor << "." << row.targetMinor;
        EXPECT_EQ(version.dwMinorVersion, row.wantMinor) << row.major << "." << row.minor << " to "
                                                          << row.targetMajor << "." << row.targetMinor;
    }
}

TEST(OSVersion, RegistryTextsTellWindows81AndLater)
{
    struct Row { const char* productName; const char* currentVersion; BOOL win81; };
    // One matching text is enough: the 8.1 product name without a version, or version 6.3 without
    // a name. The version counts by its numeric parts, so "06.03" is 6.3, while "6.30" has minor
    // 30, "16.3" has major 16 and "63" has no minor part at all. With both texts missing the
    // answer is FALSE.
    const Row rows[] = {
        {"Windows 8.1 Pro", "6.3", TRUE},
        {"Microsoft Windows 8.1", "6.3", TRUE},
        {"Windows 8.1 Enterprise", NULL, TRUE},
        // Windows 10 keeps "6.3" in "CurrentVersion".
        {"Windows 10 Pro", "6.3", TRUE},
        {NULL, "6.3", TRUE},
        {"x", "06.03", TRUE},
        // Wine's Windows 10 writes "10.0" there.
        {"Microsoft Windows 10", "10.0", FALSE},
        {"Windows 8 Pro", "6.2", FALSE},
        {"Windows 7 Professional", "6.1", FALSE},
        {"x", "63", FALSE},
        {"x", "6.30", FALSE},
        {"x", "16.3", FALSE},
        {NULL, NULL, FALSE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsWindows81ByRegistryTexts(row.productName, row.currentVersion), row.win81)
            << "product name " << (row.productName ? row.productName : "(missing)") << ", version "
            << (row.currentVersion ? row.currentVersion : "(missing)");
    }
}

TEST(OSVersion, ProductNameTellsWindows10)
{
    struct Row { const char* productName; BOOL win10; };
    // A missing product name must give FALSE, since the registry value may not be there to read.
    const Row rows[] = {
        {"Windows 10 Pro", TRUE},
        {"Microsoft Windows 10", TRUE},
        {"Windows 8.1 Pro", FALSE},
        {"Microsoft Windows XP", FALSE},
        {NULL, FALSE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsWindows10ByProductName(row.productName), row.win10)
            << "product name " << (row.productName ? row.productName : "(missing)");
    }
}

TEST(OSVersion, GetVersionExFixedRetriesWithThePlainRecord)
{
    // A size the system rejects: the second try uses the plain record and still reads the version.
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    // 1 is the size of neither version record, so the first attempt is bound to fail.
    version.dwOSVersionInfoSize = 1;
    ASSERT_TRUE(GetVersionExFixed(&version));
    // The size field tells which attempt filled the record: the plain size here proves that the
    // second one did.
    EXPECT_EQ(version.dwOSVersionInfoSize, sizeof(OSVERSIONINFOW));
    EXPECT_EQ(version.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));

    // The same question with a valid size gives the reference, so the fallback must not change the
    // version numbers.
    OSVERSIONINFOEXW extended;
    ZeroMemory(&extended, sizeof(extended));
    extended.dwOSVersionInfoSize = sizeof(extended);
    ASSERT_TRUE(GetVersionExFixed(&extended));
    EXPECT_EQ(version.dwMajorVersion, extended.dwMajorVersion);
    EXPECT_EQ(version.dwMinorVersion, extended.dwMinorVersion);
}

// There is no record to fill, and the call has to report that instead of writing through the
// pointer.
TEST(OSVersion, GetVersionExFixedWithoutRecordFails)
{
    EXPECT_FALSE(GetVersionExFixed(NULL));
}
