// The wait for Windows Update's installs that also waits for the maker's companion applications:
// an installed companion counts as settled only while it runs. The companions live in the 64-bit
// Program Files folder and are found running by name, so the test runs in the private prefix
// (testbed::SOLO_PREFIX) and skips itself elsewhere. A companion that never settles costs the whole
// five-minute wait in queries (the clock's steps pass at once): one row shows it.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/helpersvc/HelperServiceCodes.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeDeviceApi.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct CompanionRow {
    const char* pszName;
    bool bAl3Installed, bAl3Running;
    bool bEddyInstalled, bEddyRunning;
    const char* pszFinished;
};

TEST(CompanionWait, InstalledCompanionsMustRunBeforeTheWaitEnds)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "runs in the private prefix " << testbed::SOLO_PREFIX;
    DWORD type = 0;
    std::string programFiles;
    ASSERT_TRUE(testbed::RawGetValue(HKEY_LOCAL_MACHINE, PROGRAM_FILES_KEY, KEY_WOW64_64KEY, "ProgramFilesDir", type,
                                     programFiles));
    programFiles = programFiles.substr(0, programFiles.find('\0'));
    const std::string al3 = programFiles + TLVR_ADDON_AL3_PATH;
    const std::string eddy = programFiles + TLVR_ADDON_EDDY_PATH;
    const CompanionRow rows[] = {
        {"none installed", false, false, false, false, "Completed : Normal (Event)"},
        {"both installed and running", true, true, true, true, "Completed : Normal (Event)"},
        {"one installed and running", false, false, true, true, "Completed : Normal (Event)"},
        {"one running, the other installed but not", true, true, true, false, "Completed : Time out"},
    };
    // A run that was stopped half-way leaves its companions installed, which every row would see.
    testbed::RemoveTreeWhenFree(programFiles + "\\TELVORIC");
    for (const CompanionRow& row : rows) {
        if (row.bAl3Installed) {
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", al3)) << row.pszName;
        }
        if (row.bEddyInstalled) {
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", eddy)) << row.pszName;
        }
        std::unique_ptr<testbed::RunningProgram> al3Run, eddyRun;
        if (row.bAl3Running) {
            al3Run.reset(new testbed::RunningProgram);
            ASSERT_TRUE(al3Run->Start(al3, "-sleep 60000")) << row.pszName;
        }
        if (row.bEddyRunning) {
            eddyRun.reset(new testbed::RunningProgram);
            ASSERT_TRUE(eddyRun->Start(eddy, "-sleep 60000")) << row.pszName;
        }
        {
            testbed::ScopedRunLog log;
            testbed::FakeDeviceApi api;
            testbed::FakeClock clock;
            api.waitAnswers = {WAIT_TIMEOUT};
            installtest::EngineFixture f;
            f.install.WaitForPossibleWindowsUpdateInstallToComplete(TRUE);
            EXPECT_TRUE(log.Contains(row.pszFinished)) << row.pszName;
        }
        al3Run.reset();
        eddyRun.reset();
        testbed::RemoveTreeWhenFree(programFiles + "\\TELVORIC");
    }
}

} // namespace
