// The Control Panel window's refresh against a real window of that title on the test display:
// per Windows version the title looked for, the message the window receives, and the reopening
// start recorded.
#include "setupfile/panels/CCPanel.h"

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

TEST(CPanel, TheOpenWindowGetsItsVersionsRefresh)
{
    testbed::SharedStateLock lock("PanelWindows");
    CString csControl;
    ASSERT_TRUE(GetSystemToolPath("control.exe", csControl));
    struct Row {
        DWORD dwPlatform;
        const char* title;
        const char* message;
        bool bReopened;
    } rows[] = {
        {OS_WINXP, "Control Panel", "WM_KEYDOWN 116 0", false},
        {OS_WINVISTA64, "Control Panel", "WM_COMMAND 41504 0", false},
        {OS_WIN7_32, "All Control Panel Items", "WM_CLOSE", true},
        {OS_WIN7_64, "All Control Panel Items", "WM_CLOSE", true},
        {OS_WIN81_32, "All Control Panel Items", "WM_CLOSE", true},
        {OS_WIN81_64, "Control Panel", "WM_KEYDOWN 116 0", false},
        {OS_WIN10_64, "Control Panel", "WM_KEYDOWN 116 0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GetOSPlatformName(row.dwPlatform));
        testbed::FakeEnginePlatform platform(row.dwPlatform, true);
        testbed::PanelShellRecorder shell;
        testbed::FakeClock clock;
        testbed::ScopedRunLog log;
        testbed::RecordingWindow window(row.title);
        ASSERT_TRUE(window.Started());

        CCPanel().SendF5ToWindow();

        EXPECT_TRUE(log.Contains(std::string("pszTitleString = ") + row.title));
        ASSERT_TRUE(window.WaitForMessage());
        EXPECT_EQ(window.Messages(), std::vector<std::string>{row.message});
        ASSERT_EQ(shell.Starts().size(), row.bReopened ? 1u : 0u);
        if (row.bReopened) {
            EXPECT_EQ(shell.Starts()[0].file, csControl.GetString());
            EXPECT_EQ(shell.Starts()[0].parameters, "");
            EXPECT_EQ(shell.Starts()[0].verb, "open");
            EXPECT_EQ(clock.SleptMs(), 1000u);
            // The window honours WM_CLOSE: it is gone, the reopened one would take its place.
            EXPECT_EQ(window.Program().WaitForExit(), 0);
        }
    }
}
