// The Add/Remove Programs window's refresh against a real window of that title on the test
// display: which message it receives per Windows version, when its owner is ended and the window
// reopened (the start recorded).
#include "setupfile/panels/CAddRmv.h"

#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemTools.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/PanelShellRecorder.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each row shows a window with the given title and owner program, refreshes once, then looks at
// three traces: the messages received, the owner's exit code and the recorded start. Newer Windows
// gets a command and keeps its window; on XP the owner is ended and control.exe started with
// appwiz.cpl.
TEST(AddRmv, TheOpenWindowIsRefreshedOrReopenedPerWindowsVersion)
{
    testbed::SharedStateLock lock("PanelWindows");
    testbed::RealToolhelp toolhelp;
    CString csControl;
    ASSERT_TRUE(GetSystemToolPath("control.exe", csControl));
    struct Row {
        const char* what;
        DWORD dwPlatform;
        const char* title;
        // Decides on XP: rundll32.exe and explorer.exe are ended, while a window of the same title
        // owned by Victim.exe is left alone and nothing is started.
        const char* owner;        // program name of the window's owner
        const char* message;      // what the window receives, or nullptr
        bool bOwnerEnded;
        bool bReopened;
    } rows[] = {
        {"vista", OS_WINVISTA, "Programs and Features", "Victim.exe", "WM_COMMAND 41504 0", false, false},
        {"win10", OS_WIN10_64, "Programs and Features", "Victim.exe", "WM_COMMAND 41504 0", false, false},
        {"xp, shell host", OS_WINXP, "Add Or Remove Programs", "rundll32.exe", nullptr, true, true},
        {"xp64, explorer", OS_WINXP64, "Add Or Remove Programs", "explorer.exe", nullptr, true, true},
        {"xp, foreign owner", OS_WINXP, "Add Or Remove Programs", "Victim.exe", nullptr, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testbed::FakeEnginePlatform platform(row.dwPlatform, true);
        testbed::PanelShellRecorder shell;
        testbed::ScopedRunLog log;
        testbed::RecordingWindow window(row.title, row.owner);
        ASSERT_TRUE(window.Started());

        CAddRmv().SendF5ToWindow();

        EXPECT_TRUE(log.Contains(std::string("pszTitleString = ") + row.title));
        if (row.message != nullptr) {
            // The window belongs to another process, so its record may lag behind the call; wait
            // before comparing.
            ASSERT_TRUE(window.WaitForMessage());
            EXPECT_EQ(window.Messages(), std::vector<std::string>{row.message});
        }
        // This call ends the program if it still runs and then returns the marker value; 0 means
        // that it had already gone by itself.
        const long exitCode = window.Program().EndAndGetExitCode();
        EXPECT_EQ(exitCode, row.bOwnerEnded ? 0 : long(testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN));
        if (!row.bOwnerEnded)
            EXPECT_TRUE(row.message != nullptr || window.Messages().empty());
        // ASSERT and not EXPECT, because the block below reads the first element.
        ASSERT_EQ(shell.Starts().size(), row.bReopened ? 1u : 0u);
        if (row.bReopened) {
            const testbed::PanelStart& start = shell.Starts()[0];
            EXPECT_EQ(start.verb, "open");
            EXPECT_EQ(start.file, csControl.GetString());
            EXPECT_EQ(start.parameters, "appwiz.cpl");
            EXPECT_EQ(start.nShow, SW_SHOW);
            EXPECT_EQ(start.fMask, 0x540u);
        }
    }
}
