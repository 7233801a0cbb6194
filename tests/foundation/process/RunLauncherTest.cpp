// The launcher of a run from the administrators-only copy is part of the run: no finder that stops
// processes by name stops it, as none stops the program itself, while any other process of the
// name is stopped as before.
#include "foundation/files/CFileUtils.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/regops/CRegOps.h"
#include "foundation/setup/SetupParms.h"
#include "testbed/FakeClock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// WaitForExit's answer for a program that has not ended.
const long LAUNCHER_TEST_STILL_RUNNING = -2;
const long LAUNCHER_TEST_SURVIVED = static_cast<long>(testbed::RunningProgram::STILL_RUNNING_AT_TEARDOWN);

struct LauncherFinder {
    const char* what;
    BOOL (*stop)(const std::string& name, const std::string& path);
};

const LauncherFinder kLauncherFinders[] = {
    {"KillThisGuy", [](const std::string& name, const std::string&) { return KillThisGuy(name.c_str()); }},
    {"KillThisGuyAlt", [](const std::string& name, const std::string&) { return KillThisGuyAlt(name.c_str()); }},
    {"TerminateApp", [](const std::string&, const std::string& path) { return CFileUtils().TerminateApp(path.c_str()); }},
    {"the registry lists' stop", [](const std::string& name, const std::string&) {
         SETUP_PARMS sp;
         return CRegOps(&sp, KEY_WOW64_64KEY).StopTheApp(name.c_str(), 0);
     }},
};

} // namespace

TEST(RunLauncher, NoFinderStopsTheLauncherOfThisCopyButEveryOtherProcessOfItsName)
{
    testbed::ScratchFolder scratch("launcher");
    testbed::RealToolhelp toolhelp;
    for (const LauncherFinder& finder : kLauncherFinders) {
        for (const bool bLauncher : {true, false}) {
            SCOPED_TRACE(std::string(finder.what) + (bLauncher ? ", the launcher" : ", another process"));
            const std::string name = testbed::UniqueProgramName("LAUNCH") + ".EXE";
            const std::string path = scratch / name;
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", path));
            testbed::RunningProgram program;
            ASSERT_TRUE(program.Start(path));
            SetRunLauncherProcess(bLauncher ? program.Pid() : 0);
            EXPECT_EQ(finder.stop(name, path) != FALSE, !bLauncher) << "whether it says it stopped one";
            if (bLauncher)
                EXPECT_EQ(program.EndAndGetExitCode(), LAUNCHER_TEST_SURVIVED);
            else
                EXPECT_NE(program.WaitForExit(), LAUNCHER_TEST_STILL_RUNNING) << "the other process was not stopped";
            SetRunLauncherProcess(0);
        }
    }
}
