// The close-"Found New Hardware"-window thread: the wizard goes, balloon tips are off while it runs
// and come back as they were, and the shell hears of both changes.
#include "install/workarounds/CInstallWA2.h"

#include "testbed/RawRegistry.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/WindowShots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Runs the window-closing thread against real windows in helper programs and watches the user's
// balloon-tip value in the registry. Starting the thread turns the tips off, and stopping it, by
// call or by the object's end, puts back the earlier value or its absence. A keeper in each test
// saves the real user's value before anything is changed and restores it last, since it is
// declared before the workaround object. The message lists of the helper windows show how the
// wizard was closed and what was broadcast.
const char kAdvanced[] = EXPLORER_ADVANCED_KEY;
const char kBalloon[] = ENABLE_BALLOON_TIPS_VALUE;

// The user's balloon-tip value as a test finds it, and puts back afterwards.
class BalloonValueKeeper {
public:
    BalloonValueKeeper()
    {
        // Type and bytes are kept raw, so a value that is not a number comes back unchanged too.
        m_bHad = testbed::RawGetValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, m_dwType, m_data);
    }
    ~BalloonValueKeeper()
    {
        // With no value before, anything a test left there is deleted rather than set to a
        // default.
        if (m_bHad)
            testbed::RawSetValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, m_dwType, m_data);
        else
            testbed::RawDeleteValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon);
    }

private:
    bool m_bHad = false;
    DWORD m_dwType = 0;
    std::string m_data;
};

// The number's bytes as they lie in memory, the form in which raw registry data is compared here.
std::string Dword(DWORD dw) { return std::string(reinterpret_cast<const char*>(&dw), sizeof dw); }

int CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

struct BalloonRow {
    const char* pszName;
    bool bPresent;
    DWORD dwType;
    std::string data;
};

TEST(InstallWA2, ClosesTheWizardAndGivesBalloonTipsBackAsTheyWere)
{
    // The odd rows, 7 and a text, show that the value is restored as found and not turned into 0
    // or 1. The text is given with length 3 to keep its terminating zero.
    const BalloonRow rows[] = {
        {"no value before", false, 0, ""},
        {"tips on", true, REG_DWORD, Dword(1)},
        {"tips off already", true, REG_DWORD, Dword(0)},
        {"another number", true, REG_DWORD, Dword(7)},
        {"a value of another type", true, REG_SZ, std::string("on\0", 3)},
    };
    for (const BalloonRow& row : rows) {
        SCOPED_TRACE(row.pszName);
        BalloonValueKeeper keeper;
        // Clears the user's own value first, so the row without one starts from a known state.
        testbed::RawDeleteValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon);
        if (row.bPresent) {
            ASSERT_TRUE(testbed::RawSetValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, row.dwType, row.data));
        }
        // Wine's NEWDEV.DLL has no title string: the English title is the one looked for.
        testbed::RecordingWindow wizard(PNP_WINDOW_TITLE_FALLBACK, "Victim.exe", true);
        ASSERT_TRUE(wizard.Started());

        CInstallWA2 wa;
        wa.StartClosePNPWindowThread();
        EXPECT_TRUE(wa.IsClosePNPWindowThreadRunning());
        // Starts at 99, so a failed read cannot pass for the expected 0.
        DWORD dwWhileRunning = 99;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, dwWhileRunning));
        EXPECT_EQ(dwWhileRunning, 0u);
        EXPECT_EQ(wizard.Program().WaitForExit(20000), 0);
        // The wizard's program may be gone a moment before the thread notes it, so the flag is
        // polled for up to 5 seconds.
        EXPECT_TRUE(testbed::WaitUntil([&] { return wa.WasPNPWindowClosed() == TRUE; }, 5000));
        wa.EndClosePNPWindowThread();

        EXPECT_FALSE(wa.IsClosePNPWindowThreadRunning());
        // The answer must outlast the thread: it is asked for again after the stop.
        EXPECT_TRUE(wa.WasPNPWindowClosed());
        DWORD dwType = 0;
        std::string data;
        const bool bPresent = testbed::RawGetValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, dwType, data);
        EXPECT_EQ(bPresent, row.bPresent);
        if (row.bPresent) {
            EXPECT_EQ(dwType, row.dwType);
            EXPECT_EQ(data, row.data);
        }
        // Closed by its system menu's command, not by a plain close message.
        EXPECT_EQ(CountOf(wizard.Messages(), "WM_CLOSE"), 0);
        // At least one and not two: the window is gone before the stop sends the second change.
        EXPECT_GE(CountOf(wizard.Messages(), "WM_WININICHANGE"), 1);
    }
}

TEST(InstallWA2, TellsTheShellOfBothChanges)
{
    BalloonValueKeeper keeper;
    // Its title is not the wizard's, so the thread must leave it open and it can receive both
    // broadcasts.
    testbed::RecordingWindow shell("Telvoric tray stand-in", "Victim.exe", true);
    ASSERT_TRUE(shell.Started());
    {
        CInstallWA2 wa;
        wa.StartClosePNPWindowThread();
        // Waiting for exactly one message before the stop ties the first to the start and the
        // second to the stop.
        EXPECT_TRUE(testbed::WaitUntil([&] { return CountOf(shell.Messages(), "WM_WININICHANGE") == 1; }, 5000));
        wa.EndClosePNPWindowThread();
        EXPECT_TRUE(testbed::WaitUntil([&] { return CountOf(shell.Messages(), "WM_WININICHANGE") == 2; }, 5000));
        // Without a wizard window nothing counts as closed.
        EXPECT_FALSE(wa.WasPNPWindowClosed());
    }
    EXPECT_TRUE(shell.Program().IsRunning());
}

TEST(InstallWA2, AStopAfterTheThreadEndedTouchesNothing)
{
    BalloonValueKeeper keeper;
    // Starts from 1, so a wrong second restore would show as 1 instead of the 5 written later.
    testbed::RawSetDword(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, 1);
    testbed::ScopedRunLog log;
    CInstallWA2 wa;
    wa.StartClosePNPWindowThread();
    wa.EndClosePNPWindowThread();
    // The user changes the value afterwards: a second stop must not put the old one back.
    testbed::RawSetDword(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, 5);
    wa.EndClosePNPWindowThread();
    // Must not even reach the stop: the log below holds one line with 1 from the first call and
    // one with 0 from the second, and none from this one.
    wa.EndClosePNPWindowThreadIfRunning();
    DWORD dwValue = 0;
    EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, dwValue));
    EXPECT_EQ(dwValue, 5u);
    EXPECT_EQ(log.CountContaining("CInstallWA2 :: EndClosePNPWindowThread : m_bRunThread = 1"), 1);
    EXPECT_EQ(log.CountContaining("CInstallWA2 :: EndClosePNPWindowThread : m_bRunThread = 0"), 1);
}

// No stop is called here; leaving the inner block destroys the object, and that alone must end the
// thread.
TEST(InstallWA2, AnObjectGoingStopsItsThreadAndRestoresTheValue)
{
    BalloonValueKeeper keeper;
    testbed::RawDeleteValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon);
    {
        CInstallWA2 wa;
        wa.StartClosePNPWindowThread();
        DWORD dwWhileRunning = 99;
        EXPECT_TRUE(testbed::RawGetDword(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, dwWhileRunning));
        EXPECT_EQ(dwWhileRunning, 0u);
    }
    DWORD dwType = 0;
    std::string data;
    // Read after the block: the value was absent at the start, so it must be deleted again and not
    // left at 0.
    EXPECT_FALSE(testbed::RawGetValue(HKEY_CURRENT_USER, kAdvanced, 0, kBalloon, dwType, data));
}

} // namespace
