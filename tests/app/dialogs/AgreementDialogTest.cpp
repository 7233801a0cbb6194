// The agreement dialog: which text it shows, and that only the accept button after the accept
// choice counts as consent, also when it opens from the progress dialog's worker.
#include "app/dialogs/EULADlg.h"
#include "app/dialogs/SetupResources.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/TestBed.h"
#include "tests/app/dialogs/DialogRunner.h"
#include "tests/app/dialogs/StatusDlgRun.h"

#include <fstream>
#include <gtest/gtest.h>
#include <richedit.h>

namespace {

// Reads the control across threads: the dialog runs on a thread of its own, so both calls wait
// until that thread answers. The buffer has one extra place for the terminating null, which the
// final resize drops again; an empty control gives an empty string.
std::wstring ShownText(HWND hDlg)
{
    HWND hEdit = GetDlgItem(hDlg, IDC_EULA_TEXT);
    int nLength = GetWindowTextLengthW(hEdit);
    std::wstring text(static_cast<size_t>(nLength) + 1, L'\0');
    GetWindowTextW(hEdit, &text[0], nLength + 1);
    text.resize(static_cast<size_t>(nLength));
    return text;
}

// A dialog without the button reads as disabled too, because GetDlgItem then gives NULL and
// IsWindowEnabled fails on it.
bool NextEnabled(HWND hDlg)
{
    return IsWindowEnabled(GetDlgItem(hDlg, IDOK)) != FALSE;
}

void SetupRecord(SETUP_PARMS& sp, const std::string& folder)
{
    sp.hResInstance = GetModuleHandleA(NULL);
    sp.csEULATitle = "License Agreement";
    // The closing backslash makes the folder a prefix to which a file name can be added directly.
    snprintf(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), "%s\\", folder.c_str());
}

} // namespace

TEST(AgreementDialog, NextWorksOnlyWhileAcceptIsChosen)
{
    testbed::ScratchFolder folder("eula");
    SETUP_PARMS sp;
    SetupRecord(sp, folder.Path());
    CEULA dlg(&sp, nullptr);
    // The runner's constructor already starts the thread that shows the dialog. It is declared
    // after sp and dlg so that it is destroyed first: its destructor cancels a dialog still open
    // and waits for the thread, even when an ASSERT leaves the test early.
    dialogtest::ModalRunner run(&dlg);
    ASSERT_TRUE(run.WaitShown());
    HWND hDlg = run.Hwnd();
    wchar_t szTitle[260] = {};
    GetWindowTextW(hDlg, szTitle, 260);
    EXPECT_STREQ(szTitle, L"License Agreement");
    EXPECT_NE(ShownText(hDlg).find(L"End-User License Agreement"), std::wstring::npos) << "the built-in agreement";
    EXPECT_FALSE(NextEnabled(hDlg));
    EXPECT_EQ(SendMessageW(GetDlgItem(hDlg, IDC_EULA_ACCEPT), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Enter while Next is disabled does not accept.
    PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    // Posted to the same thread's queue after the IDOK, so it is handled after it. Once Next is
    // enabled, the early IDOK has had its turn, and Ended() can tell that it closed nothing.
    run.Press(IDC_EULA_ACCEPT);
    ASSERT_TRUE(testbed::WaitUntil([&] { return NextEnabled(hDlg); }));
    EXPECT_FALSE(run.Ended());
    // Going back to decline must disable Next again: the button follows the current choice, not
    // the fact that accept was once chosen.
    run.Press(IDC_EULA_DECLINE);
    ASSERT_TRUE(testbed::WaitUntil([&] { return !NextEnabled(hDlg); }));
    run.Press(IDC_EULA_ACCEPT);
    ASSERT_TRUE(testbed::WaitUntil([&] { return NextEnabled(hDlg); }));
    testbed::SaveWindowShot(hDlg, "agreement-accepted");
    run.Click(IDOK);
    ASSERT_TRUE(run.WaitEnded());
    // The runner's thread stores the result just before it ends, so it may be read only after
    // WaitEnded.
    EXPECT_EQ(run.result, IDOK);
    EXPECT_FALSE(testbed::FileExists(folder / "EULA.rtf")) << "the built-in agreement is never written to a file";
}

TEST(AgreementDialog, ThePackagesOwnAgreementIsShown)
{
    testbed::ScratchFolder folder("eula");
    {
        // The inner block closes the stream, so the whole file is on disk before the dialog looks
        // for it.
        std::ofstream file(folder / "EULA.rtf", std::ios::binary);
        file << "{\\rtf1\\ansi Telvoric package terms VEN_7E2D\\par}";
    }
    SETUP_PARMS sp;
    SetupRecord(sp, folder.Path());
    CEULA dlg(&sp, nullptr);
    dialogtest::ModalRunner run(&dlg);
    ASSERT_TRUE(run.WaitShown());
    EXPECT_NE(ShownText(run.Hwnd()).find(L"Telvoric package terms VEN_7E2D"), std::wstring::npos);
    run.Click(IDCANCEL);
    ASSERT_TRUE(run.WaitEnded());
    EXPECT_EQ(run.result, IDCANCEL);
}

struct ConsentCase {
    const char* name;
    bool bAccept;        // accept, then Next; otherwise Cancel
    // Whether "Install" must be among the steps recorded by the run.
    bool bInstallCalled;
};

TEST(AgreementDialog, TheWorkersInstallRunsOnlyAfterConsent)
{
    const ConsentCase cases[] = {{"accepted", true, true}, {"declined", false, false}};
    for (const ConsentCase& c : cases) {
        statusdlg::DialogRun run;
        run.sp.dwSetupConfig = DISPLAY_EULA;
        run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}};
        ASSERT_TRUE(run.Start()) << c.name;
        ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE)) << c.name;
        run.Click(IDOK);
        HWND hEula = NULL;
        // The worker opens this dialog itself, so the test has no handle and finds the window by
        // its title. It also waits for visibility, since a window exists before it is shown.
        ASSERT_TRUE(testbed::WaitUntil([&] {
            hEula = FindWindowW(NULL, L"License Agreement");
            return hEula != NULL && IsWindowVisible(hEula);
        })) << c.name;
        EXPECT_EQ(run.sp.dwRunPhase, static_cast<DWORD>(RUN_PHASE_EULA)) << c.name;
        EXPECT_NE(GetWindowThreadProcessId(hEula, NULL), run.dialogThreadId) << c.name << ": shown from the worker";
        if (c.bAccept) {
            PostMessageW(GetDlgItem(hEula, IDC_EULA_ACCEPT), BM_CLICK, 0, 0);
            // The click is only posted, and IDOK does nothing while Next is disabled, so the test
            // must see the choice take effect first.
            ASSERT_TRUE(testbed::WaitUntil([&] { return NextEnabled(hEula); })) << c.name;
            PostMessageW(hEula, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else {
            PostMessageW(hEula, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        // Declining also leads to the completion state; the two cases differ only in whether the
        // install step was called.
        ASSERT_TRUE(run.TickUntil(STATE_COMPLETION)) << c.name;
        EXPECT_EQ(run.sp.dwRunPhase, 0u) << c.name;
        bool bInstalled = false;
        for (const std::string& step : run.install.Calls())
            bInstalled = bInstalled || step == "Install";
        EXPECT_EQ(bInstalled, c.bInstallCalled) << c.name;
        run.Click(IDOK);
        ASSERT_TRUE(run.WaitEnded()) << c.name;
    }
}

TEST(AgreementDialog, AnAgreementThatCannotBeShownDeclines)
{
    // A module with neither the dialog nor the agreement: the dialog cannot open.
    SETUP_PARMS sp;
    sp.hResInstance = GetModuleHandleA("kernel32.dll");
    sp.dwSetupConfig = DISPLAY_EULA;
    CStatusDlg0 worker(&sp);
    // Called directly on the test's thread, with no status dialog shown. A dialog that fails to
    // open must count as no consent, and the run phase must not stay at the agreement.
    EXPECT_FALSE(worker.DisplayEULADialog());
    EXPECT_EQ(sp.dwRunPhase, 0u);
}
