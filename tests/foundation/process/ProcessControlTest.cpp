// Asking applications to exit by window title and by process, against copies of the test bed's
// victim program.
#include "foundation/process/ProcessControl.h"
#include "testbed/FakeClock.h"
#include "testbed/RunLog.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Each victim gets this number as the text "-exit 7", so the two must be changed together. A
// victim that leaves on its own ends with 7, while a terminated one ends with
// KILLED_PROCESS_EXIT_CODE, and that difference is how the tests tell the two apart.
const long VICTIM_EXIT_CODE = 7;
// WM_APP is 0x8000, so this is 0x8005, the number the "own message" row hands the victim as
// "-message 0x8005".
const UINT CUSTOM_EXIT_MSG = WM_APP + 5;
// This is 0x8006, which only the test itself posts. The row that uses it asks the product to send
// WM_CLOSE, which the victim ignores, so the victim ends at the sleep the test picks.
const UINT LATE_EXIT_MSG = WM_APP + 6;

// The single-victim tests use m_victim, while the table tests start a fresh program for each row.
// Members are destroyed in reverse order, so m_victim goes before the folder that holds its
// executable; Windows does not delete the file of a running program.
class SendExitMsgToAppTest : public testing::Test {
protected:
    // Starts a victim copy named NAME.exe whose window (if any) has the title NAME.
    void StartVictim(const std::string& name, const std::string& args)
    {
        const std::string path = m_scratch / (name + ".exe");
        // The ASSERT macros return from the function they stand in without a value, so this helper
        // has to stay void.
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        ASSERT_TRUE(m_victim.Start(path, args + " -exit 7")) << args;
    }

    testbed::ScratchFolder m_scratch{"exitmsg"};
    testbed::RealToolhelp m_toolhelp;
    testbed::RunningProgram m_victim;
};

} // namespace

TEST_F(SendExitMsgToAppTest, ByWindowTitle)
{
    // A sleep counts 500 ms, so three sleeps must be logged as 1500 and ten as 5000. A victim that
    // is gone at the first look costs no sleep at all.
    struct Row {
        const char* name;
        const char* victimArgs;
        UINT uExitMsg;
        int closeOnSleep;        // the test ends the window during this sleep (0: never)
        // TRUE means the window went away without force. FALSE in the last row goes together with
        // the termination exit code.
        BOOL expected;
        int expectedSleeps;
        long expectedExitCode;
        const char* elapsedLine;
    } rows[] = {
        {"close message handled", "-close honour", WM_CLOSE, 0, TRUE, 0, VICTIM_EXIT_CODE, "Elapsed time = 0"},
        {"message 0 is the system close", "-close ignore -sysclose honour", 0, 0, TRUE, 0, VICTIM_EXIT_CODE,
         "Elapsed time = 0"},
        {"own message", "-close ignore -message 0x8005", CUSTOM_EXIT_MSG, 0, TRUE, 0, VICTIM_EXIT_CODE,
         "Elapsed time = 0"},
        {"goes after the third look", "-close ignore -message 0x8006", WM_CLOSE, 3, TRUE, 3, VICTIM_EXIT_CODE,
         "Elapsed time = 1500"},
        {"ignored: terminated after 5000 ms", "-close ignore -sysclose ignore", 0, 0, FALSE, 10,
         static_cast<long>(KILLED_PROCESS_EXIT_CODE), "Elapsed time = 5000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The title also names the executable. It is unique, so FindWindowA cannot pick up a
        // window of another test or program.
        const std::string title = testbed::UniqueProgramName("TITLE");
        testbed::RunningProgram victim;
        const std::string path = m_scratch / (title + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        ASSERT_TRUE(victim.Start(path, std::string(r.victimArgs) + " -exit 7 -window " + title));
        // Without this check a victim whose window never appeared would make the call return FALSE
        // without a sleep, and the row would fail for a misleading reason.
        ASSERT_NE(FindWindowA(nullptr, title.c_str()), nullptr);

        testbed::ScopedRunLog log;
        // The clock is not passed to SendExitMsgToApp and still counts that call's sleeps, so it
        // has to exist before the call.
        testbed::FakeClock clock;
        // Sleeps are numbered from 1, which is why 0 in closeOnSleep never matches. The lambda
        // refers to title and victim, which are declared before the clock and so outlive it.
        clock.onSleep = [&](int n, DWORD) {
            if (n == r.closeOnSleep) {
                PostMessageA(FindWindowA(nullptr, title.c_str()), LATE_EXIT_MSG, 0, 0);
                victim.WaitForExit(INFINITE);   // it ends on that message, however loaded the machine
            }
        };
        _CLOSE_APP_WINDOW_DATA data;
        data.csAppName = title.c_str();
        data.uExitMsg = r.uExitMsg;
        data.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
        EXPECT_EQ(SendExitMsgToApp(&data), r.expected);
        EXPECT_EQ(clock.Sleeps(), r.expectedSleeps);
        // Checks the length of the sleeps as well as their number: three sleeps must add up to
        // three times EXIT_WAIT_STEP_MS.
        EXPECT_EQ(clock.SleptMs(), static_cast<DWORD>(r.expectedSleeps) * EXIT_WAIT_STEP_MS);
        EXPECT_EQ(victim.WaitForExit(), r.expectedExitCode);
        EXPECT_STREQ(data.csAppName, title.c_str()) << "the title is left as it was";
        EXPECT_TRUE(log.Contains(r.elapsedLine));
        // The log shows the message in decimal: WM_CLOSE appears as 16 and CUSTOM_EXIT_MSG as
        // 32773. The 1 after dwFlags is CLOSE_APP_BY_WINDOW_TITLE.
        EXPECT_TRUE(log.Contains("csAppName = " + title + ", uExitMsg = " + std::to_string(r.uExitMsg) +
                                 ", dwFlags = 1"));
        EXPECT_TRUE(log.Contains(std::string("EXIT:  SendExitMsgToApp : bRetVal = ") + (r.expected ? "1" : "0")));
    }
}

TEST_F(SendExitMsgToAppTest, ByWindowTitleWithoutSuchWindowLeavesEverythingAlone)
{
    // A process carries the name, but no window the title.
    const std::string name = testbed::UniqueProgramName("NOWIN");
    // No -window argument is passed, so the name exists only as a process. A title search that
    // fell back to process names would end this victim.
    StartVictim(name, "");
    testbed::FakeClock clock;
    _CLOSE_APP_WINDOW_DATA data;
    data.csAppName = name.c_str();
    data.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
    EXPECT_FALSE(SendExitMsgToApp(&data));
    // With no window found the call returns before its wait loop.
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_EQ(m_victim.EndAndGetExitCode(), static_cast<long>(testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN));
}

// The call has to return although the window does not answer; a plain SendMessage to such a window
// would block the test here. The outcome must equal that of an ignored message: FALSE and a
// terminated process.
TEST_F(SendExitMsgToAppTest, HungWindowIsNotWaitedForForeverAndIsTerminated)
{
    const std::string title = testbed::UniqueProgramName("HUNG");
    StartVictim(title, "-hang -window " + title);
    testbed::FakeClock clock;
    _CLOSE_APP_WINDOW_DATA data;
    data.csAppName = title.c_str();
    data.uExitMsg = WM_CLOSE;
    data.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
    EXPECT_FALSE(SendExitMsgToApp(&data));
    EXPECT_EQ(m_victim.WaitForExit(), static_cast<long>(KILLED_PROCESS_EXIT_CODE));
}

// Going by process answers FALSE in all these rows, even when the victim closed by itself, so the
// exit code and the sleeps carry the result.
TEST_F(SendExitMsgToAppTest, ByProcess)
{
    struct Row {
        const char* name;
        const char* victimArgs;
        UINT uExitMsg;
        long expectedExitCode;
        // One more than the title rows need for the same behaviour: 1 against 0 when the message
        // is honoured, 11 against 10 when it is ignored.
        int expectedSleeps;
    } rows[] = {
        {"close message handled", "-close honour", WM_CLOSE, VICTIM_EXIT_CODE, 1},
        {"message 0 is the system close", "-close ignore -sysclose honour", 0, VICTIM_EXIT_CODE, 1},
        {"ignored: terminated after the wait", "-close ignore -sysclose ignore", WM_CLOSE,
         static_cast<long>(KILLED_PROCESS_EXIT_CODE), 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string name = testbed::UniqueProgramName("BYPROC");
        testbed::RunningProgram victim;
        const std::string path = m_scratch / (name + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
        // The window title is W plus the name and so differs from the name searched for. A match
        // can come only from the process.
        ASSERT_TRUE(victim.Start(path, std::string(r.victimArgs) + " -exit 7 -window W" + name));

        testbed::FakeClock clock;
        // The first sleep gives the application the time to react to its posted message: one that
        // honours it is waited for until it has ended, so the product's next look finds it gone.
        const bool ends = r.expectedExitCode == VICTIM_EXIT_CODE;
        clock.onSleep = [&](int n, DWORD) {
            // The wait has no time limit, so it may run only for a victim that will end; the one
            // that ignores its message would block the test forever.
            if (n == 1 && ends)
                victim.WaitForExit(INFINITE);
        };
        _CLOSE_APP_WINDOW_DATA data;
        std::string lowerName = name;
        // The request goes in as lower case, to show that the search ignores case and that
        // csAppName comes back in upper case. The cast to unsigned char is needed because tolower
        // is undefined for negative values.
        for (char& ch : lowerName)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        data.csAppName = lowerName.c_str();
        data.uExitMsg = r.uExitMsg;
        data.dwFlags = CLOSE_APP_BY_PROCESS;
        EXPECT_FALSE(SendExitMsgToApp(&data));
        EXPECT_EQ(victim.WaitForExit(), r.expectedExitCode);
        EXPECT_EQ(clock.Sleeps(), r.expectedSleeps);
        EXPECT_STREQ(data.csAppName, name.c_str()) << "the name is left upper-cased";
    }
}

TEST_F(SendExitMsgToAppTest, ByProcessWithoutSuchProcessDoesNothing)
{
    testbed::FakeClock clock;
    _CLOSE_APP_WINDOW_DATA data;
    data.csAppName = testbed::UniqueProgramName("ABSENT").c_str();
    data.dwFlags = 5;   // any method other than 1 and 2 goes by process
    EXPECT_FALSE(SendExitMsgToApp(&data));
    EXPECT_EQ(clock.Sleeps(), 0);
}

// A window of this very thread: whatever the callback posts is in the queue when it returns, so
// "nothing posted" needs no wait.
TEST(SendExitMsgToAppCallBack, PostsOnlyToWindowsOfTheProcess)
{
    // A message-only window is not shown and belongs to this process, so GetCurrentProcessId gives
    // its owner.
    HWND hWnd = CreateWindowA("STATIC", "callback target", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    MSG msg;
    // Empties the queue first, so that a message found later can only come from the callback.
    while (PeekMessageA(&msg, hWnd, 0, 0, PM_REMOVE)) {
    }

    // Any id but our own would do; the window's owner must not match it.
    SEND_EXIT_MSG_DATA other = {GetCurrentProcessId() + 4, WM_CLOSE, FALSE};
    // TRUE tells a window enumeration to go on. The callback gives it whether or not it posted, so
    // one match does not hide the process's other windows.
    EXPECT_TRUE(SendExitMsgToAppCallBack(hWnd, reinterpret_cast<LPARAM>(&other)));
    EXPECT_FALSE(other.bMessageSentSuccess);
    EXPECT_FALSE(PeekMessageA(&msg, hWnd, 0, 0, PM_REMOVE)) << "a window of another process gets nothing";

    SEND_EXIT_MSG_DATA own = {GetCurrentProcessId(), WM_CLOSE, FALSE};
    EXPECT_TRUE(SendExitMsgToAppCallBack(hWnd, reinterpret_cast<LPARAM>(&own)));
    EXPECT_TRUE(own.bMessageSentSuccess);
    // This has to be an ASSERT because msg is read next and would hold no new message if the peek
    // failed.
    ASSERT_TRUE(PeekMessageA(&msg, hWnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    DestroyWindow(hWnd);
}
