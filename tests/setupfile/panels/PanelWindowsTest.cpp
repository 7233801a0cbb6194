// Both window refreshes without their window: a window whose title is only close to theirs gets
// nothing, and nothing is started, on every kind of Windows.
#include "setupfile/panels/CAddRmv.h"
#include "setupfile/panels/CCPanel.h"

#include "foundation/system/OSPlatform.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/PanelShellRecorder.h"
#include "testbed/RecordingWindow.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <gtest/gtest.h>

#include <functional>

// Both near titles begin with a real one: "Programs and Features (old)" and "Control Panel Home".
// A search by prefix or by part of the title would hit them, so this holds the match to the whole
// title.
TEST(PanelWindows, WithoutTheirWindowNothingIsSentOrStarted)
{
    testbed::SharedStateLock lock("PanelWindows");
    struct Row {
        const char* what;
        const char* nearTitle;
        std::function<void()> refresh;
    } rows[] = {
        {"Add/Remove Programs", "Programs and Features (old)", [] { CAddRmv().SendF5ToWindow(); }},
        {"Control Panel", "Control Panel Home", [] { CCPanel().SendF5ToWindow(); }},
    };
    for (const Row& row : rows) {
        // The casts give the braced list one element type, which the loop needs to deduce it. Two
        // refreshes on four systems make eight runs.
        for (DWORD dwPlatform : {DWORD(OS_WINXP), DWORD(OS_WINVISTA), DWORD(OS_WIN7_64), DWORD(OS_WIN10_64)}) {
            SCOPED_TRACE(std::string(row.what) + " on " + GetOSPlatformName(dwPlatform));
            testbed::FakeEnginePlatform platform(dwPlatform, true);
            testbed::PanelShellRecorder shell;
            testbed::ScopedRunLog log;
            testbed::RecordingWindow other(row.nearTitle);
            ASSERT_TRUE(other.Started());
            row.refresh();
            // Shows that the refresh did search and found nothing, and did not merely return
            // early.
            EXPECT_TRUE(log.Contains("No Window"));
            EXPECT_TRUE(shell.Starts().empty());
            // The program is ended before its messages are read, so none can arrive after the
            // check. The marker value shows that the refresh had not closed it.
            EXPECT_EQ(other.Program().EndAndGetExitCode(), long(testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN));
            EXPECT_TRUE(other.Messages().empty());
        }
    }
}
