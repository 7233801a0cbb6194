// The one-shot switches as other programs use them: the program does its one job and exits with 0,
// or, for an InstallShield caller, leaves its result where that caller reads it.
#include "foundation/registry/RegistryViews.h"
#include "tests/endtoend/EndToEnd.h"
#include "testbed/RawRegistry.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/ToolStandIns.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using endtoend::BuiltSetupExe;

// The switch's number is read from a value that has the same name as this key's last part, through
// the 64-bit registry view.
const char kBypassKey[] = "Software\\RQIByPass";
// Holds "UninstallPath" and "UninstallCmdline" for the -FROM_MSI_UNINSTALL runs. The test writes,
// reads and deletes them through the view GetStoredUninstallerView() gives, so that all its steps
// reach the same key.
const char kStoredUninstallerKey[] = "Software\\Tlvr_Yor_Parms";

} // namespace

TEST(OneShotRun, BypassSwitchSetsAndClearsTheCoInstallerValue)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    // Held to the end of the test, past the inner block's run locks, so that the last check of the
    // key is still covered.
    testbed::SharedStateLock bypass("RQIByPass");
    DWORD value = 0;
    {
        endtoend::SetupRunLocks lock;
        EXPECT_EQ(testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -BP=7", 60000, folder.Path()), 0);
        EXPECT_TRUE(testbed::RawGetDword(HKEY_LOCAL_MACHINE, kBypassKey, KEY_WOW64_64KEY, "RQIByPass", value));
        EXPECT_EQ(value, 7u);
        // The second run uses the slash form, so both switch prefixes are covered.
        EXPECT_EQ(testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" /BP=0", 60000, folder.Path()), 0);
    }
    // Clearing means the whole key is gone: a value of 0 left behind would fail here.
    EXPECT_FALSE(testbed::RawKeyExists(HKEY_LOCAL_MACHINE, kBypassKey, KEY_WOW64_64KEY));
}

TEST(OneShotRun, OutsideUninstallRunsTheRecordedUninstallerOnceAndAlwaysExitsWithZero)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    const std::string uninstaller = folder / "Uninst.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("Victim.exe", uninstaller));
    std::string path;
    // Left unset on purpose: a failed ASSERT_TRUE returns from the test, so the checks after the
    // block are reached only when both runs have assigned them.
    long first, second;
    {
        endtoend::SetupRunLocks lock;
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, GetStoredUninstallerView(), "UninstallPath",
                                         REG_SZ, uninstaller));
        // The uninstaller is asked for exit code 3 so that a result passed through would show up
        // as 3 instead of the expected 0.
        ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, GetStoredUninstallerView(),
                                         "UninstallCmdline", REG_SZ, "-exit 3"));
        first = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_MSI_UNINSTALL", 60000, folder.Path());
        EXPECT_FALSE(testbed::RawGetString(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, GetStoredUninstallerView(),
                                           "UninstallPath", path))
            << "the values go only once the uninstaller started";
        // The same command line again, now with no "UninstallPath" to read: this is the run with
        // nothing left to do.
        second = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_MSI_UNINSTALL", 60000, folder.Path());
        // Removes the other value while the locks are still held, whether or not the runs took it.
        testbed::RawDeleteValue(HKEY_LOCAL_MACHINE, kStoredUninstallerKey, GetStoredUninstallerView(), "UninstallCmdline");
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0) << "nothing left to run is no failure for the outside uninstaller";
}

// The InstallShield caller reads the run's result from "ExitCode" under the product's key once the
// program has ended: the run writes it there instead of removing it, while the program itself, as
// for every outside uninstaller, exits with 0. The uninstaller's failure is the run's failure.
TEST(OneShotRun, InstallShieldUninstallLeavesTheExitCodeUnderTheProductKey)
{
    testbed::ScratchFolder folder("e2e");
    ASSERT_TRUE(CopyFileA(BuiltSetupExe().c_str(), (folder / "Setup.exe").c_str(), FALSE));
    const std::string uninstaller = folder / "Uninst.exe";
    ASSERT_TRUE(testbed::CopyTestProgram("ToolRecorder.exe", uninstaller));
    // Exit code 5 is expected as 1: the caller learns success or failure, not the uninstaller's
    // own number.
    const struct {
        const char* pszRow;
        const char* pszUninstallerExit;
        DWORD dwExitCode;  // "ExitCode" for the caller
    } rows[] = {
        {"the uninstaller succeeds", "0", 0},
        {"the uninstaller fails", "5", 1},
    };
    for (const auto& row : rows) {
        std::string code;
        // The code serves as switch value, key name and part of a file name, so hyphens are
        // dropped: "PROD-12-3" would become "PROD123".
        for (char c : testbed::UniqueName("PROD"))
            if (c != '-')
                code += c;
        const std::string key = "SOFTWARE\\" + code;
        // A file of its own for each row, so the line count below covers this row's run alone.
        testbed::ToolRecord record(folder / ("rec" + code + ".txt"));
        testbed::ScopedToolExit uninstallerExit(row.pszUninstallerExit);
        long exitCode = -1;
        DWORD written = 0;
        bool bWritten = false;
        {
            endtoend::SetupRunLocks lock;
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetStoredUninstallerView(), "UninstallPath", REG_SZ, uninstaller));
            ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, key, GetStoredUninstallerView(), "UninstallCmdline", REG_SZ, "/x"));
            // An earlier run's result is not taken for this one's.
            ASSERT_TRUE(testbed::RawSetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", 0x7777));
            exitCode = testbed::RunProgram("\"" + (folder / "Setup.exe") + "\" -FROM_IS_UNINSTALL -PRODCODE=" + code,
                                           60000, folder.Path());
            bWritten = testbed::RawGetDword(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY, "ExitCode", written);
        }
        // The row wrote through two views, so both are cleared, after the result was read and
        // before the checks. Where they are the same view, the second call finds nothing left.
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, GetStoredUninstallerView());
        testbed::RawDeleteTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
        EXPECT_EQ(record.Lines().size(), 1u) << row.pszRow << ": the uninstaller runs once";
        EXPECT_EQ(exitCode, 0) << row.pszRow;
        EXPECT_TRUE(bWritten) << row.pszRow << ": no ExitCode for the caller";
        EXPECT_EQ(written, row.dwExitCode) << row.pszRow;
    }
}
