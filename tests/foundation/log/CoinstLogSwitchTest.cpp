// The co-installer's log-switch files in the system folder: which one is written, how they are
// found, and their removal.
#include "foundation/log/LogSetup.h"

#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every name the tests look for or expect to be gone; a new switch file has to be added here to be
// covered.
const char* const kAllSwitchFiles[] = {COINST_LOG_DETAIL_INSTALL, COINST_LOG_DETAIL_UNINSTALL,
                                       COINST_LOG_SUMMARY_INSTALL, COINST_LOG_SUMMARY_UNINSTALL};

// The program names the Windows folder's "SYSTEM32" and leaves redirection on: the files land where
// this build's own accesses through that name do.
std::string SwitchPath(const char* pszName) { return testbed::OwnBitnessSystemFolder() + "\\" + pszName; }

// Sets the two fields that choose a switch file and leaves the others as constructed.
LOG_INIT_PARMS Parms(BOOL bDetail, BOOL bInstall)
{
    LOG_INIT_PARMS parms;
    parms.bDetailLog = bDetail;
    parms.bInstallMode = bInstall;
    return parms;
}

} // namespace

TEST(CoinstLogSwitch, CreateWritesTheFileThatDetailAndModeChoose)
{
    // The switch files lie in the system folder, which other test processes share, so tests that
    // write or delete them take turns under this name.
    testbed::SharedStateLock lock("CoinstLogSwitch");
    struct Case {
        BOOL bDetail;
        BOOL bInstall;
        const char* file;
    };
    const Case cases[] = {
        {TRUE, TRUE, COINST_LOG_DETAIL_INSTALL},
        {TRUE, FALSE, COINST_LOG_DETAIL_UNINSTALL},
        {FALSE, TRUE, COINST_LOG_SUMMARY_INSTALL},
        {FALSE, FALSE, COINST_LOG_SUMMARY_UNINSTALL},
    };
    for (const Case& c : cases) {
        // Starts each case with no switch file, so one left by the case before cannot pass for the
        // one written now.
        DeleteCoinstLogEnableFiles();
        CreateCoinstLogEnableFile(Parms(c.bDetail, c.bInstall));
        // All four names are checked, so a second file written beside the chosen one fails the
        // case as well.
        for (const char* pszName : kAllSwitchFiles)
            EXPECT_EQ(pszName == c.file, testbed::FileExists(SwitchPath(pszName))) << c.file << " asked, " << pszName;
        std::string text;
        ASSERT_TRUE(testbed::ReadTextFile(SwitchPath(c.file), text)) << c.file;
        EXPECT_EQ("RQI Logger Enable File\r\n", text) << c.file;
        // 7 is neither TRUE nor FALSE, so a call that found the file but did not write the answer
        // is noticed.
        BOOL bDetail = 7;
        EXPECT_TRUE(FindCoinstLogEnableFile(&bDetail)) << c.file;
        EXPECT_EQ(c.bDetail, bDetail) << c.file;
    }
    DeleteCoinstLogEnableFiles();
    for (const char* pszName : kAllSwitchFiles)
        EXPECT_FALSE(testbed::FileExists(SwitchPath(pszName))) << pszName;
}

TEST(CoinstLogSwitch, FindTakesTheLastFileFoundInItsOrder)
{
    testbed::SharedStateLock lock("CoinstLogSwitch");
    struct Case {
        std::vector<const char*> present;
        BOOL bFound;
        BOOL bDetail;   // 7: left untouched
    };
    // When several files are there, the last one found settles the answer. Summary-uninstall with
    // detail-install gives FALSE although the summary file was written first: the order of the
    // search counts, not the order of creation. The two detail files together give TRUE.
    const Case cases[] = {
        {{}, FALSE, 7},
        {{COINST_LOG_DETAIL_UNINSTALL}, TRUE, TRUE},
        {{COINST_LOG_SUMMARY_UNINSTALL}, TRUE, FALSE},
        {{COINST_LOG_DETAIL_INSTALL, COINST_LOG_SUMMARY_INSTALL}, TRUE, FALSE},
        {{COINST_LOG_SUMMARY_UNINSTALL, COINST_LOG_DETAIL_INSTALL}, TRUE, FALSE},
        {{COINST_LOG_DETAIL_INSTALL, COINST_LOG_DETAIL_UNINSTALL}, TRUE, TRUE},
    };
    for (const Case& c : cases) {
        DeleteCoinstLogEnableFiles();
        std::string names;
        for (const char* pszName : c.present) {
            ASSERT_TRUE(testbed::WriteTextFile(SwitchPath(pszName), "RQI Logger Enable File\r\n"));
            names += std::string(pszName) + " ";
        }
        BOOL bDetail = 7;
        EXPECT_EQ(c.bFound, FindCoinstLogEnableFile(&bDetail)) << names;
        // With no file present the 7 has to survive: the caller's value is changed on a find and
        // otherwise left alone.
        EXPECT_EQ(c.bDetail, bDetail) << names;
    }
    // The last case leaves files behind in a folder that outlives the test.
    DeleteCoinstLogEnableFiles();
}
