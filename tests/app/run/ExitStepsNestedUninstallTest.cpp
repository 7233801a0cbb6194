// The root's end after its install removed an earlier install of the product through a nested
// uninstall ("-UBI"): the earlier install's Add/Remove entry is a copy of this program that names
// the device, an alternate uninstaller to the run's own engine. The nested engine never takes it
// for one, so the root's end keeps the saved record the install wrote after the removal; were the
// outer run's parameters marked for an alternate uninstall, the root's end would remove it. The
// entries of the machine are read: the test runs in the solo prefix.
#include "app/CSetupApp.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/NestedUninstall.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "testbed/TestPrograms.h"
#include "testbed/TrackedTempSweep.h"
#include "tests/uninstall/alternate/AltUninstallBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string SavedText(const std::string& key, const char* pszName)
{
    std::string text;
    testbed::RawGetString(HKEY_LOCAL_MACHINE, key, GetSavedInstallRecordView(), pszName, text);
    return text;
}

} // namespace

TEST(ExitStepsNestedUninstall, TheRootKeepsTheRecordItsInstallWroteAfterRemovingAnEarlierInstall)
{
    if (!testbed::RunsInPrefix(testbed::SOLO_PREFIX))
        GTEST_SKIP() << "reads every Add/Remove entry: runs in " << testbed::SOLO_PREFIX << " only";
    testbed::SharedStateLock run("SetupRun");
    testbed::SharedStateLock progBar("ProgBar");
    testbed::TrackedTempSweep trackedTemp;
    alttest::AltUninstallBed bed;
    testbed::ScratchFolder setupFolder("nestrec");
    testbed::ScratchRegKey parms(GetSavedInstallRecordView());
    // The earlier install's entry: its program copy's "-U -G -1 -I<device>".
    bed.Entry("E@", {{"UninstallString", "\"{OWN}\" -U -G -1 -IDEV_@"}, {"DisplayName", "Telvoric @"}});

    CSetupApp app;
    SETUP_PARMS& sp = app.m_SetupParms;
    lstrcpynA(sp.szParmsRegKey, parms.SubKey().c_str(), sizeof(sp.szParmsRegKey));
    lstrcpyA(sp.szSetupSrcDir, (setupFolder.Path() + "\\").c_str());
    // ExitInstance closes it.
    sp.hRootMutex = CreateMutexA(nullptr, FALSE, nullptr);
    sp.dwSetupConfig |= ROOT_INSTANCE | DISABLE_REFRESH;
    sp.dwMode = INSTALL_MODE;
    sp.csUninstallDeviceID = bed.Expand("DEV_@").c_str();

    // The install's removal of the installed driver, through the interface the install engine calls.
    {
        testbed::ScopedRunLog log;
        INestedUninstaller* pNested = GetNestedUninstaller();
        ASSERT_NE(pNested, nullptr) << "the application object registers the nested uninstall";
        pNested->UninstallForOuterRun(&sp);
        EXPECT_TRUE(log.Contains("ENTRY: CUninstall :: SetupUninstallEnviroment"));
        EXPECT_FALSE(log.Contains("SetupUninstallEnviroment : alternate uninstaller, bRetVal = 1"));
    }
    EXPECT_EQ(sp.dwSetupConfig & ALT_UNINSTALLER, 0ULL) << "the outer run was marked for an alternate uninstall";

    // Then the install writes its record: the uninstaller it leaves and its reinstall copy.
    const std::string uninstaller = bed.Scratch() / "Telvoric\\DEV\\Setup.exe";
    const std::string reinstall = bed.Scratch() / "Telvoric\\DEV\\REINSTALL\\Setup.exe";
    const std::string args = "-U -G -1 -I" + bed.Expand("DEV_@");
    const REGSAM view = GetSavedInstallRecordView();
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), view, SAVED_UNINSTALL_PATH_VALUE, REG_SZ,
                                     uninstaller));
    ASSERT_TRUE(testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), view, SAVED_UNINSTALL_CMDLINE_VALUE, REG_SZ,
                                     args));
    ASSERT_TRUE(
        testbed::RawSetValue(HKEY_LOCAL_MACHINE, parms.SubKey(), view, SAVED_INSTALL_PATH_VALUE, REG_SZ, reinstall));
    sp.nRetVal = RETVAL_SUCCESS;

    EXPECT_EQ(app.ExitInstance(), static_cast<int>(RETVAL_SUCCESS));

    EXPECT_EQ(SavedText(parms.SubKey(), SAVED_UNINSTALL_PATH_VALUE), uninstaller);
    EXPECT_EQ(SavedText(parms.SubKey(), SAVED_UNINSTALL_CMDLINE_VALUE), args);
    EXPECT_EQ(SavedText(parms.SubKey(), SAVED_INSTALL_PATH_VALUE), reinstall);
}
