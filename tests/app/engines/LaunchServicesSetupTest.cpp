// The launcher with the application's switch reader: "SWTM" switches of a program text close
// windows before the program starts.
#include "app/engines/LaunchServicesSetup.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/launch/LaunchServices.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/HelperPrograms.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <string>

TEST(LaunchServicesSetup, WindowCloseSwitchesCloseTheirWindowsBeforeTheStart)
{
    // The table is changed through the reference GetLaunchServices returns, so a copy is taken
    // before InstallLaunchServices runs and is put back at the end.
    LAUNCH_SERVICES_TABLE saved = GetLaunchServices();
    InstallLaunchServices();
    testbed::RealToolhelp toolhelp;
    testbed::ScratchFolder scratch("swtm");
    std::string recorder = scratch / "Recorder.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", recorder));
    testbed::ToolRecord record(scratch / "record.txt");

    struct Row { const char* name; const char* victimArgs; std::string switchValue; };
    const std::string title = testbed::UniqueName("Close Me");
    // Each victim obeys one of the two messages and ignores the other, so its exit tells which one
    // was sent. The value ending in ",16" gives the message by number, 16 being WM_CLOSE; the bare
    // title has to arrive as the system close command.
    const Row rows[] = {
        {"a title and the close message", "-close honour -sysclose ignore", "\"" + title + ",16\""},
        {"a title alone: the system close command", "-close ignore -sysclose honour", "\"" + title + "\""},
    };
    for (const Row& row : rows) {
        std::string victimPath = scratch / (testbed::UniqueName("win") + ".exe");
        ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", victimPath));
        testbed::RunningProgram victim;
        // The title holds a space and so stands in quotes. Exit code 7 lets the wait below tell an
        // obeyed close from some other end.
        ASSERT_TRUE(victim.Start(victimPath, std::string(row.victimArgs) + " -window \"" + title + "\" -exit 7"));

        std::string program = "\"" + recorder + "\" -SWTM=" + row.switchValue;
        CFileUtils fileUtils;
        DWORD dwResult = fileUtils.SpawnApp(program.c_str(), NULL, TRUE, TRUE, 60000, SPAWNAPP_SHOW_HIDDEN,
                                            SPAWNAPP_FLAG_CLOSE_WINDOWS);
        EXPECT_EQ(dwResult, SPAWNAPP_STARTED) << row.name;
        EXPECT_EQ(victim.WaitForExit(10000), 7) << row.name << ": the window was not closed";
    }
    // The program text itself is started as it was given.
    ASSERT_EQ(record.Lines().size(), 2u);
    // The size check above keeps this index in range. The switch is still part of the recorded
    // text, so acting on it did not cut it out.
    EXPECT_EQ(record.Lines()[0], "\"" + recorder + "\" -SWTM=" + rows[0].switchValue);
    GetLaunchServices() = saved;
}

// The helper services carry fixed names: this test shares their lock (tests/CMakeLists.txt).
TEST(HelperServices, AStartAsTheLoggedOnUserGoesThroughTheHelperService)
{
    testbed::RemoveHelperServices();
    LAUNCH_SERVICES_TABLE saved = GetLaunchServices();
    InstallLaunchServices();
    testbed::ScratchFolder scratch("asuser");
    const std::string prompt = scratch / "RebootPrompt.exe";
    ASSERT_TRUE(CopyFileA(testbed::HelperProgramPath("RebootPrompt.exe").c_str(), prompt.c_str(), FALSE));

    DWORD dwResult = CFileUtils().SpawnApp(prompt.c_str(), "closeal3", FALSE, FALSE, 0, SPAWNAPP_SHOW_NORMAL,
                                           SPAWNAPP_FLAG_AS_LOGGED_ON_USER_MASK);

    // Only the started bits are compared, so other bits in the result do not matter here; the test
    // above asks for the exact value.
    EXPECT_EQ(dwResult & SPAWNAPP_STARTED, SPAWNAPP_STARTED);
    EXPECT_TRUE(testbed::WaitForJournalLine("YORSrv.exe", 0, "c: started"));
    // The line repeats "closeal3", which shows that the argument reached the prompt as well.
    EXPECT_TRUE(testbed::WaitForJournalLine("RebootPrompt.exe", 0, "closeal3: asked"));
    GetLaunchServices() = saved;
    testbed::RemoveHelperServices();
}
