// The wait before an INF directive's install: Configuration Manager's answers (Wine always answers
// "nothing pending", so the fake device API gives them) decide the polls, then the class decides
// the hard wait; every wait is taken from the fake clock.
#include "setupfile/engine/KINIFile.h"

#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

TEST(PendingInstallWait, TheAnswersDecideThePollsAndTheClassTheHardWait)
{
    struct Row {
        const char* pszRow;
        std::deque<DWORD> answers; // then "nothing pending"
        const char* pszClass;
        int nQuestions;
        int nPollWaits;            // waits of 500 ms before the hard wait
        const char* pszEnd;        // the polling's last line, or NULL when there was no polling
        DWORD dwHardWait;
    } rows[] = {
        {"nothing pending, media", {}, "MEDIA", 1, 0, NULL, 500},
        {"nothing pending, extension in any case", {}, "Extension", 1, 0, NULL, 500},
        {"nothing pending, system", {}, "SYSTEM", 1, 0, NULL, 2000},
        {"nothing pending, no class", {}, "", 1, 0, NULL, 2000},
        {"pending, then clear at the third poll", {WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}, "MEDIA", 4, 3,
         "Completed : Normal", 500},
        {"never clear", std::deque<DWORD>(21, WAIT_TIMEOUT), "SYSTEM", 21, 21, "Completed : Time out", 2000},
        {"another answer at first skips the polling", {WAIT_FAILED, WAIT_TIMEOUT}, "MEDIA", 1, 0, NULL, 500},
        {"another answer while polling counts as still busy", {WAIT_TIMEOUT, WAIT_FAILED}, "MEDIA", 3, 2,
         "Completed : Normal", 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszRow);
        testbed::FakeDeviceApi api;
        api.waitAnswers = row.answers;
        testbed::FakeClock clock;
        std::vector<DWORD> waits;
        clock.onSleep = [&](int, DWORD ms) { waits.push_back(ms); };
        testbed::ScopedRunLog log;
        KINIFile engine;
        engine.WaitForPreviousInstallInfToComplete(row.pszClass);

        EXPECT_EQ(api.nWaitCalls, row.nQuestions);
        std::vector<DWORD> expected(row.nPollWaits, 500);
        expected.push_back(row.dwHardWait);
        EXPECT_EQ(waits, expected);
        EXPECT_EQ(log.CountContaining("Do Wait..."), row.pszEnd != NULL ? 1 : 0);
        EXPECT_EQ(log.CountContaining("Still Waiting..."), row.pszEnd != NULL ? row.nPollWaits - 1 : 0)
            << "the first wait follows \"Do Wait...\"";
        if (row.pszEnd != NULL) {
            EXPECT_TRUE(log.Contains(row.pszEnd));
        }
        EXPECT_TRUE(log.Contains("WaitForPreviousInstallInfToComplete: bInstall = 1, csClassType = " + std::string(row.pszClass) +
                                 ", dwHardWaitTime = " + std::to_string(row.dwHardWait)));
    }
}

TEST(PendingInstallWait, AMissingConfigurationManagerMeansTheHardWaitOnly)
{
    testbed::FakeDeviceApi api;
    api.Table().pfnCMP_WaitNoPendingInstallEvents = NULL;
    testbed::FakeClock clock;
    testbed::ScopedRunLog log;
    KINIFile engine;
    engine.WaitForPreviousInstallInfToComplete("MEDIA");
    EXPECT_EQ(clock.Sleeps(), 1);
    EXPECT_EQ(clock.SleptMs(), 500u);
    EXPECT_FALSE(log.Contains("Do Wait..."));
}
