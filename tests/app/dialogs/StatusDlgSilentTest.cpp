// The silent run: which engine steps run, in which order, on which thread, and the result word
// they leave, for each run mode.
#include "app/dialogs/StatusDlg.h"
#include "app/engines/SetupEngines.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StandInEngines.h"

#include <gtest/gtest.h>

namespace {

struct StepResult {
    const char* step;
    BOOL bResult;
    DWORD dwRetValBits;
};

// One row is the input to a run, the steps that should be overridden, and the exact calls and
// result word expected from it.
struct SilentCase {
    const char* name;
    DWORD dwMode;
    ULONGLONG dwSetupConfig;
    ULONGLONG dwSetupConfig3;
    DWORD ePreInstallMode;
    DWORD dwAppInstallState;
    std::vector<StepResult> results;
    // Compared as a whole, so a missing, extra or reordered step fails the row.
    std::vector<std::string> installCalls;
    std::vector<std::string> uninstallCalls;
    DWORD nRetVal;
};

const DWORD S = SILENT_MODE;
const DWORD I = INSTALL_MODE | SILENT_MODE;

} // namespace

TEST(StatusDialogSilent, EachModeRunsItsStepsInOrderAndLeavesItsResult)
{
    // A step that fails without bits ends as RETVAL_FAILURE, but one that reports bits keeps just
    // those, so a failed install with RETVAL_REBOOT_REQUIRED does not gain the failure bit. When
    // pre-install stands in for a missing device and succeeds, the earlier RETVAL_NO_DEVICE is
    // gone and the word is 0; when it fails, RETVAL_FAILURE replaces it. The saved copy is
    // expected after a successful plain install with ENABLE_REINSTALL_UI, and not when REINSTALL
    // is set or an application is installed.
    const SilentCase cases[] = {
        {"compress", I | COMPRESS_MODE, 0, 0, 0, 0, {}, {"SelfExtractCreateMode"}, {}, 0},
        {"failed compress", I | COMPRESS_MODE, 0, 0, 0, 0, {{"SelfExtractCreateMode", FALSE, 0}},
         {"SelfExtractCreateMode"}, {}, RETVAL_FAILURE},
        {"failed extraction stops", I | INSTALL_SELF_EXTRACT_MODE, 0, 0, 0, 0, {{"SelfExtractExtractMode", FALSE, 0}},
         {"SelfExtractExtractMode"}, {}, RETVAL_FAILURE},
        {"extract only stops after the extraction", I | INSTALL_SELF_EXTRACT_MODE, EXTRACT_ONLY, 0, 0, 0, {},
         {"SelfExtractExtractMode"}, {}, 0},
        {"update-package extraction stops too", I | INSTALL_SELF_EXTRACT_MODE, MUP_EXTRACT, 0, 0, 0, {},
         {"SelfExtractExtractMode"}, {}, 0},
        {"extraction, then its installer", I | INSTALL_SELF_EXTRACT_MODE, 0, 0, 0, 0, {},
         {"SelfExtractExtractMode", "SetupInstallEnviroment", "InstallExtractInstall", "ReviewInstallCompletionStatus"},
         {}, 0},
        {"installer of the extraction fails", I | INSTALL_SELF_EXTRACT_MODE, 0, 0, 0, 0,
         {{"InstallExtractInstall", FALSE, 0}},
         {"SelfExtractExtractMode", "SetupInstallEnviroment", "InstallExtractInstall"}, {}, RETVAL_FAILURE},
        {"32-bit run continued on 64-bit Windows that fails", I | INSTALL_32_ON_64_MODE, 0, 0, 0, 0,
         {{"InstallContinued32BitOn64BitMode", FALSE, 0}}, {"InstallContinued32BitOn64BitMode"}, {}, RETVAL_FAILURE},
        {"pre-install of the drivers", I | PREINSTALL_MODE, 0, 0, 0, 0, {}, {"InstallPreInstallDrivers"}, {}, 0},
        {"install", I, 0, 0, 0, 0, {}, {"SetupInstallEnviroment", "Install", "DoGyorDeferInstallApp"}, {}, 0},
        {"failed install without bits", I, 0, 0, 0, 0, {{"Install", FALSE, 0}}, {"SetupInstallEnviroment", "Install"},
         {}, RETVAL_FAILURE},
        {"failed install keeps the engine's bits", I, 0, 0, 0, 0, {{"Install", FALSE, RETVAL_REBOOT_REQUIRED}},
         {"SetupInstallEnviroment", "Install"}, {}, RETVAL_REBOOT_REQUIRED},
        {"install kept for a reinstall", I, ENABLE_REINSTALL_UI, 0, 0, 0, {},
         {"SetupInstallEnviroment", "Install", "DoGyorDeferInstallApp", "CopyToSavedInstallPath"}, {}, 0},
        {"a reinstall keeps no second copy", I, ENABLE_REINSTALL_UI | REINSTALL, 0, 0, 0, {},
         {"SetupInstallEnviroment", "Install", "DoGyorDeferInstallApp"}, {}, 0},
        {"a failed install keeps no copy", I, ENABLE_REINSTALL_UI, 0, 0, 0, {{"Install", FALSE, 0}},
         {"SetupInstallEnviroment", "Install"}, {}, RETVAL_FAILURE},
        {"no device", I, 0, 0, 0, 0, {{"SetupInstallEnviroment", FALSE, RETVAL_NO_DEVICE}}, {"SetupInstallEnviroment"},
         {}, RETVAL_NO_DEVICE},
        {"no device, pre-install instead", I, 0, PREINSTALL_IF_NO_DEVICE, 0, 0,
         {{"SetupInstallEnviroment", FALSE, RETVAL_NO_DEVICE}}, {"SetupInstallEnviroment", "InstallPreInstallDrivers"},
         {}, 0},
        {"no device, pre-install fails", I, 0, PREINSTALL_IF_NO_DEVICE, 0, 0,
         {{"SetupInstallEnviroment", FALSE, RETVAL_NO_DEVICE}, {"InstallPreInstallDrivers", FALSE, 0}},
         {"SetupInstallEnviroment", "InstallPreInstallDrivers"}, {}, RETVAL_FAILURE},
        {"an application line stopped the run", I, 0, 0, 0, 1, {}, {"SetupInstallEnviroment"}, {}, RETVAL_STOPPED},
        {"application install", I | INSTALL_INI_FILE_MODE | APP_MODE, ENABLE_REINSTALL_UI, 0, 0, 0, {},
         {"SetupInstallEnviroment", "InstallApp", "DoGyorDeferInstallApp"}, {}, 0},
        {"install path hand-over", I | INSTALL_INSTALL_PATH_MODE, 0, 0, 0, 0, {},
         {"SetupInstallEnviroment", "InstallViaOSFolderSetup", "ReviewInstallCompletionStatus", "DoGyorDeferInstallApp"},
         {}, 0},
        {"forced pre-install", I, 0, 0, PREINSTALL_FORCED_CONTINUED, 0, {},
         {"SetupInstallEnviroment", "SetupInstallForcePreInstall", "InstallForcePreInstall", "DoGyorDeferInstallApp"},
         {}, 0},
        {"normal pre-install", I, 0, 0, PREINSTALL_NORMAL, 0, {},
         {"SetupInstallEnviroment", "InstallNormalPreInstall", "DoGyorDeferInstallApp"}, {}, 0},
        {"uninstall", S | UNINSTALL_MODE, 0, 0, 0, 0, {}, {}, {"SetupUninstallEnviroment", "Uninstall"}, 0},
        {"alternate uninstaller", S | UNINSTALL_MODE, ALT_UNINSTALLER, 0, 0, 0, {}, {},
         {"SetupUninstallEnviroment", "UninstallAltUninstallerFile"}, 0},
        {"application uninstall", S | UNINSTALL_MODE | UNINSTALL_APP_MODE, 0, 0, 0, 0, {}, {},
         {"SetupUninstallEnviroment", "UninstallApp"}, 0},
        {"nothing to uninstall", S | UNINSTALL_MODE, 0, 0, 0, 0, {}, {}, {"SetupUninstallEnviroment"}, 0},
    };
    // The steps write the machine's one progress record.
    testbed::SharedStateLock progBarLock("ProgBar");
    for (const SilentCase& c : cases) {
        // New engines for each row keep recorded calls and overridden results from leaking into
        // the next one.
        testbed::StandInInstallEngine install;
        testbed::StandInUninstallEngine uninstall;
        // Both engines receive the overrides, so a row need not say which one owns a step; the
        // expected call lists use different step names for each.
        for (const StepResult& r : c.results) {
            install.SetResult(r.step, r.bResult, r.dwRetValBits);
            uninstall.SetResult(r.step, r.bResult, r.dwRetValBits);
        }
        // The row is recognised by its text. Renaming it in the table without changing this line
        // would let the environment step succeed, and an Uninstall call would then follow.
        if (std::string(c.name) == "nothing to uninstall")
            uninstall.SetResult("SetupUninstallEnviroment", FALSE);
        SetInstallEngine(&install);
        SetUninstallEngine(&uninstall);
        // A new parameter block starts each row without the previous result word or mode.
        SETUP_PARMS sp;
        sp.dwMode = c.dwMode;
        sp.dwSetupConfig = c.dwSetupConfig;
        sp.dwSetupConfig3 = c.dwSetupConfig3;
        sp.ePreInstallMode = c.ePreInstallMode;
        sp.dwAppInstallState = c.dwAppInstallState;
        {
            CStatusDlg dlg(&sp, nullptr);
            // RunSilent returns after the steps are done, so the calls and the result can be
            // compared below without waiting.
            dlg.RunSilent();
            EXPECT_EQ(dlg.m_hWnd, static_cast<HWND>(NULL)) << c.name << ": no window in a silent run";
        }
        // Both lists are checked in each row, so an install that also called the uninstall engine
        // would fail, and the other way round.
        EXPECT_EQ(install.Calls(), c.installCalls) << c.name;
        EXPECT_EQ(uninstall.Calls(), c.uninstallCalls) << c.name;
        EXPECT_EQ(sp.nRetVal, c.nRetVal) << c.name;
        // In the silent run the steps must stay on the calling thread, unlike the windowed dialog,
        // which hands them to a worker.
        for (const std::string& step : install.Calls())
            EXPECT_EQ(install.ThreadOf(step), GetCurrentThreadId()) << c.name << ": " << step << " runs on the caller";
        // The engines are locals of this loop pass, so the global registrations have to be cleared
        // before they are destroyed.
        SetInstallEngine(nullptr);
        SetUninstallEngine(nullptr);
    }
}

// A missing engine must give an ordinary failure result in both directions, not a crash or a word
// that reads as success.
TEST(StatusDialogSilent, WithoutAnEngineTheInstallFails)
{
    testbed::SharedStateLock progBarLock("ProgBar");
    SETUP_PARMS sp;
    sp.dwMode = INSTALL_MODE | SILENT_MODE;
    CStatusDlg dlg(&sp, nullptr);
    dlg.RunSilent();
    EXPECT_EQ(sp.nRetVal, RETVAL_FAILURE);
    // Cleared so that the failure left by the install run cannot satisfy the check after the
    // uninstall run.
    sp.nRetVal = 0;
    sp.dwMode = UNINSTALL_MODE | SILENT_MODE;
    dlg.RunSilent();
    EXPECT_EQ(sp.nRetVal, RETVAL_FAILURE);
}
