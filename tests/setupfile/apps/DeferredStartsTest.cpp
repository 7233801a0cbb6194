// The deferred-start record: the group goes to the lowest free number, earlier groups stay, and
// the five values hold what the start needs.
#include "setupfile/engine/KINIFile.h"

#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

// The same key the replay reads. The lock has the same name in both sets of tests, so a record
// written here is not started or deleted by a replay test running at that moment.
#define DEFER_KEY "Software\\Telvoric\\DeferStartAnApp"

// The fixed text for a missing value keeps it apart from one that exists but is empty, and shows
// up plainly in a failed comparison.
std::string Value(const std::string& name)
{
    std::string text;
    return testbed::RawGetString(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, name, text) ? text : "<missing>";
}

} // namespace

TEST(DeferredStarts, TheGroupTakesTheLowestFreeNumberAndKeepsPendingStarts)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    struct Row {
        const char* pszRow;
        std::vector<int> taken;
        // The lowest free number is expected: with 1, 2 and 4 taken it is 3, not 5. The last row
        // goes past twenty to show that the numbers don't end there.
        int nSlot;
    } rows[] = {
        {"an empty key", {}, 1},
        {"twelve taken", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 13},
        {"a gap", {1, 2, 4}, 3},
        {"all twenty taken", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 21},
    };
    for (const Row& row : rows) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, DEFER_KEY, 0));
        // Just the program value is written for a pending group, so that value alone must be
        // enough to mark its number as taken.
        for (int n : row.taken)
            testbed::RawSetValue(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, "ExeArgInfo_" + std::to_string(n), REG_SZ,
                                 "pending " + std::to_string(n));
        KINIFile engine;
        // The engine is not initialized with a device here, so the path is set by hand. It must
        // come back as "UninstallInfo6_".
        lstrcpynA(engine.m_szDriverPath, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0042", INI_TEXT_SIZE);
        EXPECT_TRUE(engine.RecordDeferStartAnApp("\"C:\\Apps\\Tray.exe\" -s", 0x2000001, "Tray App", "/q"))
            << row.pszRow;
        const std::string n = std::to_string(row.nSlot);
        EXPECT_EQ(Value("ExeArgInfo_" + n), "\"C:\\Apps\\Tray.exe\" -s") << row.pszRow;
        // The flag word is stored as decimal text: 0x2000001 is 33554432 + 1.
        EXPECT_EQ(Value("FlagsInfo_" + n), "33554433") << row.pszRow;
        EXPECT_EQ(Value("UninstallInfo4_" + n), "Tray App") << row.pszRow;
        EXPECT_EQ(Value("UninstallInfo5_" + n), "/q") << row.pszRow;
        EXPECT_EQ(Value("UninstallInfo6_" + n), "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0042") << row.pszRow;
        // Recording must not touch the groups already waiting, or a pending start would be lost.
        for (int taken : row.taken)
            EXPECT_EQ(Value("ExeArgInfo_" + std::to_string(taken)), "pending " + std::to_string(taken)) << row.pszRow;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}

TEST(DeferredStarts, TheKeyIsLeftToAdministratorsAndTheSystemWhateverItsListWas)
{
    testbed::SharedStateLock lock{"DeferStartAnApp"};
    struct Row {
        const char* pszRow;
        // In these lists KA is full access to a key, WD is everyone, BU the built-in users and BA
        // the administrators.
        const char* pszSddlBefore;   // the key's list before the write; NULL: no key
    } rows[] = {
        {"no key", NULL},
        {"a key that everyone may write", "D:(A;;KA;;;WD)"},
        {"a key that users may write", "D:(A;;KA;;;BU)(A;;KA;;;BA)"},
    };
    // The well-known SIDs of the administrators group and the local system account. The vectors
    // are compared element by element, so the order of the two entries counts as well.
    const std::vector<std::pair<std::string, DWORD>> adminOnly = {{"S-1-5-32-544", KEY_ALL_ACCESS},
                                                                  {"S-1-5-18", KEY_ALL_ACCESS}};
    for (const Row& row : rows) {
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
        if (row.pszSddlBefore != NULL) {
            ASSERT_TRUE(testbed::RawCreateKey(HKEY_LOCAL_MACHINE, DEFER_KEY, 0)) << row.pszRow;
            PSECURITY_DESCRIPTOR pSD = NULL;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(row.pszSddlBefore, SDDL_REVISION_1, &pSD,
                                                                             NULL));
            HKEY hKey = NULL;
            // WRITE_DAC is the right needed to replace the key's access list, so no more is asked
            // for.
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, WRITE_DAC, &hKey), ERROR_SUCCESS);
            EXPECT_EQ(RegSetKeySecurity(hKey, DACL_SECURITY_INFORMATION, pSD), ERROR_SUCCESS) << row.pszRow;
            RegCloseKey(hKey);
            // The conversion allocates the descriptor, and the caller has to free it with
            // LocalFree.
            LocalFree(pSD);
            std::vector<std::pair<std::string, DWORD>> before;
            ASSERT_TRUE(testbed::RawGetDacl(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, before));
            // Makes sure the key really starts out with a different list; otherwise the final
            // check would pass even if the write left the list alone.
            ASSERT_NE(before, adminOnly) << row.pszRow;
        }
        KINIFile engine;
        // Empty uninstall texts are accepted, and the call must succeed on a key that exists as
        // well as on one it has to create.
        EXPECT_TRUE(engine.RecordDeferStartAnApp("\"C:\\Apps\\Tray.exe\" -s", 4, "", "")) << row.pszRow;
        std::vector<std::pair<std::string, DWORD>> acl;
        ASSERT_TRUE(testbed::RawGetDacl(HKEY_LOCAL_MACHINE, DEFER_KEY, 0, acl)) << row.pszRow;
        EXPECT_EQ(acl, adminOnly) << row.pszRow;
        EXPECT_EQ(Value("ExeArgInfo_1"), "\"C:\\Apps\\Tray.exe\" -s") << row.pszRow;
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, DEFER_KEY, 0);
}
