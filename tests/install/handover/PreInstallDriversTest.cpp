// The driver-store pre-install ("ZPREINSTALL"): the package's OS-folder installers started with
// the run's command line, or its INF files put into the driver store and the INF folder; the run
// succeeds only when at least one package was pre-installed.
#include "tests/install/engine/EngineFixture.h"

#include "foundation/system/OSPlatform.h"
#include "testbed/DeviceFixture.h"
#include "testbed/FakeClock.h"
#include "testbed/FakeEnginePlatform.h"
#include "testbed/FakeProcessBitness.h"
#include "testbed/IniFolder.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installtest::EngineFixture;

// Each row of the table builds one of these layouts in a fresh scratch package, fakes the Windows
// version, runs InstallPreInstallDrivers on it and reads the outcome back from three places: the
// return value, the Windows INF folder and the run log. The INF name and device ID are made anew
// for each row and the copied files are deleted at its end, so one row's files can't satisfy the
// next row's checks.
enum class DriversLayout {
    Installer,         // setup.ini names Win10\Inner.exe for Windows 10 64-bit
    OSFolderWithInfs,  // Windows 8 64-bit: its OS-named folder holding the INF, no installer named
    InfsOnly,          // the INF beside the program
    Nothing,
};

struct DriversRow {
    const char* pszName;
    DWORD dwPlatform;
    DriversLayout layout;
    const char* pszCmdLine; // the run's command line, which the installer gets
    BOOL bResult;
    // False for the installer rows even when they succeed, because their package holds no INF that
    // could be copied.
    bool bInfInInfFolder;
};

TEST(PreInstallDrivers, AtLeastOnePackageMustBePreInstalled)
{
    // The first two rows differ only in the number after -exit, so their opposite results come
    // from how the started program ended.
    const DriversRow rows[] = {
        {"an installer that succeeds", OS_WIN10_64, DriversLayout::Installer, "-sleep 0 -exit 0", TRUE, false},
        {"an installer that fails", OS_WIN10_64, DriversLayout::Installer, "-sleep 0 -exit 1", FALSE, false},
        {"an OS folder of INF files", OS_WIN8_64, DriversLayout::OSFolderWithInfs, "", TRUE, true},
        {"INF files beside the program", OS_WIN10_64, DriversLayout::InfsOnly, "", TRUE, true},
        {"nothing to pre-install", OS_WIN10_64, DriversLayout::Nothing, "", FALSE, false},
    };
    // The INF folder belongs to the whole machine, so the lock is held across all rows and not
    // taken anew for each.
    testbed::SharedStateLock infFolder{"InfFolder"};
    testbed::FakeProcessBitness bitness(false);
    for (const DriversRow& row : rows) {
        testbed::FakeEnginePlatform platform(row.dwPlatform, true);
        testbed::FakeClock clock;
        testbed::ScratchFolder package("zpre");
        const std::string infName = testbed::UniqueName("zp").substr(0, 12) + ".inf";
        const std::vector<std::string> ids = {"TLVRBUS\\VEN_7E2D&DEV_" + testbed::UniqueName("Z").substr(0, 10)};
        std::string inf;
        switch (row.layout) {
        case DriversLayout::Installer:
            ASSERT_TRUE(CreateDirectoryA((package / "Win10").c_str(), nullptr));
            ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", package / "Win10\\Inner.exe"));
            // The key names the platform the row fakes, and the path is relative to the package
            // folder, where the program was just copied.
            ASSERT_TRUE(testbed::WriteTextFile(package / "setup.ini",
                                               testbed::IniFolder::Text({{"INSTALL_PATH", {"WIN10-64 = Win10\\Inner.exe"}}},
                                                                        true)));
            break;
        case DriversLayout::OSFolderWithInfs:
            // The folder name has to match the faked platform, here OS_WIN8_64. CreateDirectoryA
            // comes first because the INF is written inside it.
            ASSERT_TRUE(CreateDirectoryA((package / "WIN8-64").c_str(), nullptr));
            inf = testbed::WriteDriverInf(package / ("WIN8-64\\" + infName), ids, {});
            break;
        case DriversLayout::InfsOnly:
            inf = testbed::WriteDriverInf(package / infName, ids, {});
            break;
        case DriversLayout::Nothing:
            break;
        }
        EngineFixture f;
        // The source folder is handed over with its trailing backslash. lstrcpynA cuts a longer
        // path to the buffer size, terminator included.
        lstrcpynA(f.sp.szSetupSrcDir, (package.Path() + "\\").c_str(), SETUP_PARMS_PATH_SIZE);
        f.sp.csCmdLine = row.pszCmdLine;
        testbed::ScopedRunLog log;
        EXPECT_EQ(f.install.InstallPreInstallDrivers(&f.sp), row.bResult) << row.pszName;
        const std::string copied = testbed::WindowsFolder() + "\\inf\\" + infName;
        EXPECT_EQ(testbed::FileExists(copied), row.bInfInInfFolder) << row.pszName;
        // Expected for the failing installer too, not only for the empty package: a program that
        // ran but failed doesn't count as a pre-installed package.
        EXPECT_EQ(log.Contains("no driver package was pre-installed"), row.bResult == FALSE) << row.pszName;
        if (row.layout == DriversLayout::Installer)
            EXPECT_EQ(log.Contains("did not pre-install its drivers"), row.bResult == FALSE) << row.pszName;
        DeleteFileA(copied.c_str());
        // Windows may leave a precompiled .pnf beside an INF. Cutting four characters drops
        // ".inf", so "zp1.inf" gives "zp1.pnf". In rows that copied nothing both deletes simply
        // fail, which is ignored.
        DeleteFileA((copied.substr(0, copied.size() - 4) + ".pnf").c_str());
    }
}

} // namespace
