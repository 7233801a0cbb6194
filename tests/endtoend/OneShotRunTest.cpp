// The one-shot switches as other programs use them: the program does its one job and exits with 0,
// or, for an InstallShield caller, leaves its result where that caller reads it.
#include "tests/endtoend/EndToEnd.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;

const char kBypassKey[] = "Software\\RQIByPass";
const char kStoredUninstallerKey[] = "Software\\Tlvr_Yor_Parms";

} // namespace

TEST(OneShotRun, BypassSwitchSetsAndClearsTheCoInstallerValue)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    testbed::SharedStateLock bypass("RQIByPass");
    DWORD value = 0;
    {
        endtoend::SetupRunLocks lock;
        EXPECT_EQ(testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -BP=7", 60000, folder.Path()), 0);
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kBypassKey, KEY_WOW64_64KEY, "RQIByPass", value));
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" /BP=0", 60000, folder.Path()), 0);
    }
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kBypassKey, KEY_WOW64_64KEY));
}

TEST(OneShotRun, OutsideUninstallRunsTheRecordedUninstallerOnceAndAlwaysExitsWithZero)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    const std::string uninstaller = folder / "Uninst.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", uninstaller));
    std::string path;
    long first, second;
    {
        endtoend::SetupRunLocks lock;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, 0, "UninstallPath",
                                         REG_SZ, uninstaller));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, 0,
                                         "UninstallCmdline", REG_SZ, "-exit 3"));
        first = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_MSI_UNINSTALL", 60000, folder.Path());
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, 0,
                                           "UninstallPath", path))
            << "the values go only once the uninstaller started";
        second = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_MSI_UNINSTALL", 60000, folder.Path());
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, 0, "UninstallCmdline");
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0) << "nothing left to run is no failure for the outside uninstaller";
}

// The InstallShield caller reads the run's result from "ExitCode" under the product's key once the
// program has ended: the run writes it there instead of removing it.
TEST(OneShotRun, InstallShieldUninstallLeavesTheExitCodeUnderTheProductKey)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    const std::string uninstaller = folder / "Uninst.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", uninstaller));
    std::string code;
    for (char c : testbed::UniqueName("PROD"))
        if (c != '-')
            code += c;
    const std::string key = "SOFTWARE\\" + code;
    long exitCode = -1;
    DWORD written = 0;
    bool bWritten = false;
    {
        endtoend::SetupRunLocks lock;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "UninstallPath", REG_SZ, uninstaller));
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, 0, "UninstallCmdline", REG_SZ, "-exit 5"));
        // An earlier run's result is not taken for this one's.
        ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", 0x7777));
        exitCode = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_IS_UNINSTALL -PRODCODE=" + code, 60000,
                                       folder.Path());
        bWritten = testbed::RawGetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", written);
    }
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, 0);
    testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    ASSERT_TRUE(bWritten) << "no ExitCode for the caller";
    EXPECT_NE(written, 0x7777u);
    EXPECT_EQ(static_cast<long>(written), exitCode);
}
