// The progress dialog driven page by page over stand-in engines: the hand-over between the worker
// and the timer, the texts and controls of each page, the choices, and closes while a step runs.
#include "tests/app/dialogs/StatusDlgRun.h"

#include "app/dialogs/SetupResources.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/WindowShots.h"

#include <commctrl.h>
#include <gtest/gtest.h>

using statusdlg::DialogRun;

namespace {

// Takes the progress dialog through its pages and checks what a user would see and which engine
// steps ran. DialogRun shows the dialog on its own thread, and the test thread blocks engine steps
// to freeze a page, reads the controls, then releases the step and sends ticks to move on. Clicks
// are posted, so their effect has to be waited for, while a sent tick has been handled by the time
// it returns. Cell and its neighbours read the list control and message boxes directly, which
// works because the windows belong to this process.
std::wstring Cell(HWND hDlg, int nItem, int nSubItem)
{
    wchar_t szText[520] = {};
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = szText;
    item.cchTextMax = 520;
    SendMessageW(GetDlgItem(hDlg, IDC_STATUS_DEVICES), LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item));
    return szText;
}

int RowCount(HWND hDlg)
{
    return static_cast<int>(SendMessageW(GetDlgItem(hDlg, IDC_STATUS_DEVICES), LVM_GETITEMCOUNT, 0, 0));
}

// The second heading changes from Task to Result between pages, so it is read from the live
// control.
std::wstring Heading(HWND hDlg, int nCol)
{
    wchar_t szText[260] = {};
    LVCOLUMNW column = {};
    // The mask tells the control which fields to fill; without it the text buffer would not be
    // written.
    column.mask = LVCF_TEXT;
    column.pszText = szText;
    column.cchTextMax = 260;
    SendMessageW(GetDlgItem(hDlg, IDC_STATUS_DEVICES), LVM_GETCOLUMNW, nCol, reinterpret_cast<LPARAM>(&column));
    return szText;
}

// Carries the window to leave out into the enumeration and the box that was found back out; hBox
// stays NULL when nothing matches.
struct BoxSearch {
    HWND hDialog;
    HWND hBox;
};

// Returning TRUE goes on to the thread's next window, and FALSE ends the search at the first
// match.
BOOL CALLBACK FindBoxWindow(HWND hWnd, LPARAM lParam)
{
    BoxSearch* p = reinterpret_cast<BoxSearch*>(lParam);
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    // A message box has the same window class as an ordinary dialog, so the class cannot tell them
    // apart and the progress dialog is excluded by its handle. Hidden windows are passed over
    // because the box must really be showing.
    if (hWnd == p->hDialog || strcmp(szClass, "#32770") != 0 || !IsWindowVisible(hWnd))
        return TRUE;
    p->hBox = hWnd;
    return FALSE;
}

// A message box the dialog's thread shows, apart from the dialog itself; NULL while none shows.
HWND FindMessageBox(DWORD dwThreadId, HWND hDialog)
{
    BoxSearch search = {hDialog, NULL};
    EnumThreadWindows(dwThreadId, FindBoxWindow, reinterpret_cast<LPARAM>(&search));
    return search.hBox;
}

// Called for each child of the box, it keeps the longest static text met so far. With an empty
// icon static and a message of 60 characters, the message wins whichever comes first.
BOOL CALLBACK KeepLongestStatic(HWND hWnd, LPARAM lParam)
{
    std::wstring* pText = reinterpret_cast<std::wstring*>(lParam);
    wchar_t szClass[16] = L"";
    GetClassNameW(hWnd, szClass, 16);
    wchar_t szText[1024] = L"";
    GetWindowTextW(hWnd, szText, 1024);
    // The class name is compared without regard to case. On equal length the earlier text stays,
    // because a replacement has to be strictly longer.
    if (_wcsicmp(szClass, L"Static") == 0 && wcslen(szText) > pText->size())
        *pText = szText;
    return TRUE;
}

// The message of a message box: its longest static text (the icon is a static without text).
std::wstring MessageBoxText(HWND hBox)
{
    std::wstring text;
    EnumChildWindows(hBox, KeepLongestStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

// Reads the Close entry of the window's system menu. If that entry does not exist, GetMenuState
// returns all bits set, so a removed entry also counts as not enabled.
bool CloseEnabled(HWND hDlg)
{
    UINT state = GetMenuState(GetSystemMenu(hDlg, FALSE), SC_CLOSE, MF_BYCOMMAND);
    return !(state & (MF_DISABLED | MF_GRAYED));
}

} // namespace

TEST(StatusDialog, InstallGoesThroughEachPageOneTickAfterItsWorkerEnded)
{
    DialogRun run;
    // The number beside a device is its status, which the dialog turns into the second column: on
    // the confirmation page 1 reads INSTALL and 2 reads UPGRADE, and on the result page 4 reads
    // SUCCESS and 5 reads FAILURE.
    run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}, {"Telvoric Modem VEN_7E2D", 2}};
    run.install.rows[DEVICE_INFO_AFTER_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 4}, {"Telvoric Modem VEN_7E2D", 5}};
    // Set before Start, because the worker begins with the dialog and could otherwise finish the
    // step before the work page is examined.
    run.install.Block("SetupInstallEnviroment");
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.install.WaitEntered(20000)) << "the initialise step starts from the dialog's opening";
    HWND hDlg = run.Hwnd();

    // The work page while the worker holds the step.
    EXPECT_EQ(run.dlg->m_dwState, static_cast<DWORD>(STATE_INITIALIZING));
    EXPECT_EQ(run.dlg->m_dwThreadStatus, static_cast<DWORD>(THREAD_STATUS_RUNNING));
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Initializing application...");
    EXPECT_TRUE(run.Shown(IDC_STATUS_TITLE));
    EXPECT_TRUE(run.Shown(IDC_STATUS_PROGRESS));
    EXPECT_FALSE(run.Shown(IDOK));
    EXPECT_FALSE(run.Shown(IDCANCEL));
    EXPECT_FALSE(run.Shown(IDC_STATUS_DEVICES));
    // Closing is disabled while the worker holds the step, and is enabled again on the
    // confirmation page below.
    EXPECT_FALSE(CloseEnabled(hDlg));
    wchar_t szTitle[260] = {};
    GetWindowTextW(hDlg, szTitle, 260);
    EXPECT_STREQ(szTitle, L"Device driver installation wizard");
    run.Shot("status-initialize");
    EXPECT_NE(run.install.ThreadOf("SetupInstallEnviroment"), run.dialogThreadId) << "steps run on the worker";

    // The hand-over: status 2 from the worker, 4 at the next tick, the page at the tick after.
    run.install.Release();
    // The wait sends no tick, so the finished status must come from the worker alone and then stay
    // until the test ticks.
    ASSERT_TRUE(testbed::WaitUntil([&] { return run.dlg->m_dwThreadStatus == THREAD_STATUS_FINISHED; }));
    EXPECT_EQ(run.dlg->m_dwState, static_cast<DWORD>(STATE_INITIALIZING));
    // The first tick takes note that the worker has ended, and the second changes the page. Ticks
    // are sent one at a time here, since TickUntil would run over the state in between.
    run.Tick();
    EXPECT_EQ(run.dlg->m_dwThreadStatus, static_cast<DWORD>(THREAD_STATUS_IDLE));
    EXPECT_EQ(run.dlg->m_dwState, static_cast<DWORD>(STATE_INITIALIZING)) << "no page change on the tick that sees 2";
    run.Tick();
    EXPECT_EQ(run.dlg->m_dwState, static_cast<DWORD>(STATE_AWAIT_CHOICE));

    // The confirmation page.
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Welcome to the device driver installation wizard.");
    EXPECT_EQ(run.Text(IDC_STATUS_BODY),
              L"Click OK to install device drivers for ALL devices listed below. Click CANCEL to quit installation.");
    EXPECT_TRUE(run.Shown(IDOK));
    EXPECT_TRUE(run.Shown(IDCANCEL));
    EXPECT_FALSE(run.Shown(IDC_STATUS_PROGRESS));
    EXPECT_FALSE(run.Shown(IDC_INSTALL_CHOICE));
    EXPECT_EQ(run.Text(IDOK), L"&OK");
    EXPECT_EQ(run.Text(IDCANCEL), L"&CANCEL");
    EXPECT_TRUE(CloseEnabled(hDlg));
    EXPECT_EQ(Heading(hDlg, 0), L"Device");
    EXPECT_EQ(Heading(hDlg, 1), L"Task");
    ASSERT_EQ(RowCount(hDlg), 2);
    EXPECT_EQ(Cell(hDlg, 0, 0), L"Telvoric HD Audio VEN_7E2D");
    EXPECT_EQ(Cell(hDlg, 0, 1), L"INSTALL");
    EXPECT_EQ(Cell(hDlg, 1, 1), L"UPGRADE");
    run.Shot("status-confirm");

    // OK starts the install on a new worker.
    run.install.Block("Install");
    run.Click(IDOK);
    // The click is only posted; once the worker has entered the step, the work page can be
    // compared.
    ASSERT_TRUE(run.install.WaitEntered(20000));
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Installing device drivers...");
    EXPECT_FALSE(run.Shown(IDOK));
    run.Shot("status-install");
    run.install.Release();
    ASSERT_TRUE(run.TickUntil(STATE_COMPLETION));

    // The result page.
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Device driver installation complete.");
    EXPECT_EQ(run.Text(IDC_STATUS_BODY), L"Installation results.");
    EXPECT_EQ(Heading(hDlg, 1), L"Result");
    ASSERT_EQ(RowCount(hDlg), 2);
    EXPECT_EQ(Cell(hDlg, 0, 1), L"SUCCESS");
    // The device's failed status sets this row on its own: the Install step itself was not told to
    // fail, and the bracketed code is 0.
    EXPECT_EQ(Cell(hDlg, 1, 1), L"FAILURE (0x0)");
    EXPECT_TRUE(run.Shown(IDOK));
    EXPECT_FALSE(run.Shown(IDCANCEL)) << "Cancel shows on the result page only for an uninstall-reboot-install";
    EXPECT_FALSE(CloseEnabled(hDlg));
    run.Shot("status-result");
    // The list is taken while the result page is open, and no step beyond these two has run by
    // then.
    std::vector<std::string> expected = {"SetupInstallEnviroment", "Install"};
    EXPECT_EQ(run.install.Calls(), expected);

    run.Click(IDOK);
    ASSERT_TRUE(run.WaitEnded());
    EXPECT_EQ(run.result, IDOK);
}

// The install the user confirmed keeps a copy of its setup folder for a later reinstall when
// "EREINSTALLUI" asked for one, unless the run is itself that reinstall.
TEST(StatusDialog, ConfirmedInstallKeepsItsSetupFolderOnlyWhenAskedAndNotAReinstall)
{
    // The flags and the copy they should lead to; the middle row shows that REINSTALL overrides
    // the request.
    const struct {
        const char* name;
        ULONGLONG dwSetupConfig;
        bool bCopy;
    } cases[] = {
        {"asked for", ENABLE_REINSTALL_UI, true},
        {"a reinstall", ENABLE_REINSTALL_UI | REINSTALL, false},
        {"not asked for", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run;
        run.sp.dwSetupConfig = c.dwSetupConfig;
        // The install needs a row to confirm and a row to report, so each case supplies one device
        // for both pages.
        run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}};
        run.install.rows[DEVICE_INFO_AFTER_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 4}};
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE));
        run.Click(IDOK);
        ASSERT_TRUE(run.TickUntil(STATE_COMPLETION));
        std::vector<std::string> expected = {"SetupInstallEnviroment", "Install"};
        // The copy comes last, after the install, and is recorded by the time the result page is
        // idle.
        if (c.bCopy)
            expected.push_back("CopyToSavedInstallPath");
        EXPECT_EQ(run.install.Calls(), expected);
        run.Click(IDOK);
        ASSERT_TRUE(run.WaitEnded());
    }
}

// One package step, the outcome given to it, and the page that should follow. The two text fields
// are null when the run goes on to the initialise page, where there is no result row to compare.
struct PackageStepCase {
    const char* name;
    DWORD dwMode;
    ULONGLONG dwSetupConfig;
    const char* step;
    BOOL bStepResult;
    DWORD dwNextState;       // the page after the step
    const wchar_t* pszRow;   // the result row, when the next page is the result page
    const wchar_t* pszResult;
    DWORD dwRetValBit1;      // nRetVal & 1 afterwards
};

TEST(StatusDialog, PackageStepsEndOnTheirResultPageOrGoOnToInitialise)
{
    // A finished compress, an extract-only run, an update-package extraction and either failure
    // stop on the result page. A plain extraction that succeeds goes on to initialise, because its
    // install is still to come. The failed rows show 0x1, in line with the failure bit expected in
    // nRetVal.
    const PackageStepCase cases[] = {
        {"compress", INSTALL_MODE | COMPRESS_MODE, 0, "SelfExtractCreateMode", TRUE, STATE_COMPLETION,
         L"Package Compression", L"SUCCESS", 0},
        {"failed compress", INSTALL_MODE | COMPRESS_MODE, 0, "SelfExtractCreateMode", FALSE, STATE_COMPLETION,
         L"Package Compression", L"FAILURE (0x1)", 1},
        {"extract only", INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE, EXTRACT_ONLY, "SelfExtractExtractMode", TRUE,
         STATE_COMPLETION, L"Package Extraction", L"SUCCESS", 0},
        {"update-package extraction", INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE, MUP_EXTRACT, "SelfExtractExtractMode",
         TRUE, STATE_COMPLETION, L"Package Extraction", L"SUCCESS", 0},
        {"failed extraction", INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE, 0, "SelfExtractExtractMode", FALSE,
         STATE_COMPLETION, L"Package Extraction", L"FAILURE (0x1)", 1},
        {"extraction before the install", INSTALL_MODE | INSTALL_SELF_EXTRACT_MODE, 0, "SelfExtractExtractMode", TRUE,
         STATE_INITIALIZING, nullptr, nullptr, 0},
    };
    for (const PackageStepCase& c : cases) {
        DialogRun run;
        run.sp.dwMode = c.dwMode;
        run.sp.dwSetupConfig = c.dwSetupConfig;
        run.install.SetResult(c.step, c.bStepResult);
        run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}};
        // This matters to the last row, where it holds the initialise page in place; the other
        // rows must not reach that step, as their exact call list confirms.
        run.install.Block("SetupInstallEnviroment");
        ASSERT_TRUE(run.Start()) << c.name;
        if (c.dwNextState == STATE_INITIALIZING) {
            // The package worker has to be ticked to its end before the next one starts.
            // WaitEntered is given no time to wait, so each pass sends one tick and takes a quick
            // look.
            EXPECT_TRUE(testbed::WaitUntil([&] {
                run.Tick();
                return run.install.WaitEntered(0);
            })) << c.name;
            EXPECT_EQ(run.dlg->m_dwState, c.dwNextState) << c.name;
            EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Initializing application...") << c.name;
            run.install.Release();
            ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE)) << c.name;
            // Cancelling on the confirmation page ends the run without starting the install, which
            // this test does not cover.
            run.Click(IDCANCEL);
        } else {
            ASSERT_TRUE(run.TickUntil(c.dwNextState)) << c.name;
            // The package result takes the place of the device row set up above, so exactly one
            // row is expected.
            ASSERT_EQ(RowCount(run.Hwnd()), 1) << c.name;
            EXPECT_EQ(Cell(run.Hwnd(), 0, 0), c.pszRow) << c.name;
            EXPECT_EQ(Cell(run.Hwnd(), 0, 1), c.pszResult) << c.name;
            if (c.dwMode & COMPRESS_MODE)
                EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Package Compression Complete.") << c.name;
            // Masked, so that other bits in the word do not decide this check.
            EXPECT_EQ(run.sp.nRetVal & RETVAL_FAILURE, c.dwRetValBit1) << c.name;
            // One call in total shows that the run stopped after the package step and went neither
            // to initialise nor to install.
            EXPECT_EQ(run.install.Calls(), std::vector<std::string>{c.step}) << c.name;
            if (c.dwRetValBit1 == 0 && (c.dwMode & COMPRESS_MODE))
                run.Shot("status-compress-result");
            run.Click(IDOK);
        }
        EXPECT_TRUE(run.WaitEnded()) << c.name;
    }
}

TEST(StatusDialog, CloseRequestsWhileAStepRunsWaitForItsEnd)
{
    DialogRun run;
    // Compress mode is used because its single step leads straight to the result page, with no
    // confirmation page in between.
    run.sp.dwMode = INSTALL_MODE | COMPRESS_MODE;
    run.install.Block("SelfExtractCreateMode");
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.install.WaitEntered(20000));
    HWND hDlg = run.Hwnd();

    // The session-end messages and the Cancel command are sent, so the dialog has handled them
    // before the tick and the checks that follow. An early close would therefore show at once.
    SendMessageW(hDlg, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    SendMessageW(hDlg, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    SendMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
    run.Tick();
    EXPECT_FALSE(run.Ended()) << "the dialog must outlive its running worker";
    EXPECT_TRUE(IsWindow(hDlg));

    // Once the step has ended and its page is shown, the deferred close is carried out as OK.
    run.install.Release();
    // Ticking stops as soon as the dialog's thread has ended, since there is no window to tick
    // after that. The end is looked at again after the tick because that tick may be the one that
    // closes the dialog.
    ASSERT_TRUE(testbed::WaitUntil([&] {
        if (!run.Ended())
            run.Tick();
        return run.Ended();
    }));
    // The result is OK even though one of the requests was a Cancel, because the close happens on
    // the result page.
    EXPECT_EQ(run.result, IDOK);
    // The dialog object outlives its window, so the state it ended in can still be read.
    EXPECT_EQ(run.dlg->m_dwState, static_cast<DWORD>(STATE_COMPLETION));
}

TEST(StatusDialog, UpgradeChoiceShowsBothChoicesAndTheTaskFollowsThePick)
{
    DialogRun run;
    // The flag asks for the choice and bDeviceInstalled makes it apply; the confirmation page then
    // offers two options in place of an immediate OK.
    run.sp.dwSetupConfig = ENABLE_UPGRADE_UI;
    run.install.bDeviceInstalled = TRUE;
    run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 2}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE));
    HWND hDlg = run.Hwnd();
    EXPECT_FALSE(run.Shown(IDOK)) << "OK waits for a pick";
    EXPECT_TRUE(run.Shown(IDC_INSTALL_CHOICE));
    EXPECT_TRUE(run.Shown(IDC_REMOVE_CHOICE));
    EXPECT_EQ(run.Text(IDC_INSTALL_CHOICE), L"Upgrade Device");
    EXPECT_EQ(run.Text(IDC_REMOVE_CHOICE), L"Uninstall Device");
    EXPECT_EQ(run.Text(IDC_STATUS_BODY), L"Device currently installed.\n\nChoose Upgrade or Uninstall:");
    // The device has status 2, which would read UPGRADE on a plain confirmation page, but no task
    // is named until the user picks one.
    EXPECT_EQ(Cell(hDlg, 0, 1), L"---");
    run.Shot("status-upgrade-choice");

    run.Click(IDC_INSTALL_CHOICE);
    // The appearance of OK is used as the sign that the posted pick was handled, before the row
    // and the pending state are read.
    ASSERT_TRUE(testbed::WaitUntil([&] { return run.Shown(IDOK); }));
    EXPECT_EQ(Cell(hDlg, 0, 1), L"UPGRADE");
    // m_dwTempState holds the picked action while the page is still open, and the second pick must
    // replace the first.
    EXPECT_EQ(run.dlg->m_dwTempState, static_cast<DWORD>(STATE_INSTALL_UPGRADE_REINSTALL));
    run.Click(IDC_REMOVE_CHOICE);
    // OK is already visible from the first pick, so this time the wait has to watch the row's
    // text.
    ASSERT_TRUE(testbed::WaitUntil([&] { return Cell(hDlg, 0, 1) == L"UNINSTALL"; }));
    EXPECT_EQ(run.dlg->m_dwTempState, static_cast<DWORD>(STATE_REMOVE));

    run.Click(IDCANCEL);
    ASSERT_TRUE(run.WaitEnded());
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(run.sp.dwRebootChoice, static_cast<DWORD>(REBOOT_CHOICE_CANCELLED));
}

// A button on the reboot page, with the dialog result and the recorded choice it should leave.
struct RebootCase {
    const char* name;
    int nButton;
    INT_PTR nResult;
    DWORD dwRebootChoice;
};

TEST(StatusDialog, UninstallRebootInstallResultRecordsTheRebootChoice)
{
    const RebootCase cases[] = {
        {"reboot now", IDOK, IDOK, REBOOT_CHOICE_ACCEPTED},
        {"reboot later", IDCANCEL, IDCANCEL, REBOOT_CHOICE_CANCELLED},
    };
    for (const RebootCase& c : cases) {
        DialogRun run;
        // In this mode the Install step does the removal that comes before the reboot, so the
        // pages speak of uninstalling although the install engine is called.
        run.sp.dwSetupConfig = UNINSTALL_REBOOT_INSTALL;
        run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 2}};
        run.install.rows[DEVICE_INFO_AFTER_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 4}};
        ASSERT_TRUE(run.Start()) << c.name;
        ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE)) << c.name;
        // The expected opening is exactly 45 characters long, counting its final space; a change
        // to the text needs a matching change to the number.
        EXPECT_EQ(run.Text(IDC_STATUS_BODY).substr(0, 45), L"A driver package is already installed on the ") << c.name;
        run.install.Block("Install");
        run.Click(IDOK);
        ASSERT_TRUE(run.install.WaitEntered(20000)) << c.name;
        EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Uninstalling device drivers...") << c.name;
        run.install.Release();
        ASSERT_TRUE(run.TickUntil(STATE_COMPLETION)) << c.name;
        EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Device driver uninstallation complete.") << c.name;
        EXPECT_EQ(run.Text(IDC_STATUS_BODY),
                  L"A reboot is required to continue driver installation. Click OK to reboot and continue.") << c.name;
        // The device's status is 4, which reads SUCCESS after a plain install; the pending reboot
        // changes the wording.
        EXPECT_EQ(Cell(run.Hwnd(), 0, 1), L"REBOOT REQUIRED") << c.name;
        EXPECT_TRUE(run.Shown(IDCANCEL)) << c.name;
        EXPECT_EQ(run.Text(IDCANCEL), L"REBOOT LATER") << c.name;
        if (c.nButton == IDOK)
            run.Shot("status-reboot-result");
        // Cancel postpones the reboot here, and the work already done stands: both buttons leave
        // the same result page and differ in the result and the recorded choice.
        run.Click(c.nButton);
        ASSERT_TRUE(run.WaitEnded()) << c.name;
        EXPECT_EQ(run.result, c.nResult) << c.name;
        EXPECT_EQ(run.sp.dwRebootChoice, c.dwRebootChoice) << c.name;
    }
}

TEST(StatusDialog, UninstallConfirmsThenRemovesAndShowsTheResults)
{
    DialogRun run;
    run.sp.dwMode = UNINSTALL_MODE;
    // With a product name set, the two devices below are shown as a single row under that name,
    // both before and after the removal.
    run.sp.csYORName = "Telvoric Audio Suite";
    run.uninstall.rows[DEVICE_INFO_BEFORE_REMOVAL] = {{"Telvoric HD Audio VEN_7E2D", 3}, {"Telvoric Modem", 3}};
    // Status 6 on both devices is shown as one SUCCESS for the product.
    run.uninstall.rows[DEVICE_INFO_AFTER_REMOVAL] = {{"Telvoric HD Audio VEN_7E2D", 6}, {"Telvoric Modem", 6}};
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.TickUntil(STATE_AWAIT_CHOICE));
    HWND hDlg = run.Hwnd();
    wchar_t szTitle[260] = {};
    GetWindowTextW(hDlg, szTitle, 260);
    EXPECT_STREQ(szTitle, L"Device driver uninstallation wizard");
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Welcome to the device driver uninstallation wizard.");
    ASSERT_EQ(RowCount(hDlg), 1) << "a product name replaces the device rows";
    EXPECT_EQ(Cell(hDlg, 0, 0), L"Telvoric Audio Suite");
    EXPECT_EQ(Cell(hDlg, 0, 1), L"UNINSTALL");
    run.Click(IDOK);
    ASSERT_TRUE(run.TickUntil(STATE_COMPLETION));
    EXPECT_EQ(run.Text(IDC_STATUS_TITLE), L"Device driver uninstallation complete.");
    EXPECT_EQ(run.Text(IDC_STATUS_BODY), L"Uninstallation results.");
    ASSERT_EQ(RowCount(hDlg), 1);
    EXPECT_EQ(Cell(hDlg, 0, 1), L"SUCCESS");
    std::vector<std::string> expected = {"SetupUninstallEnviroment", "Uninstall"};
    EXPECT_EQ(run.uninstall.Calls(), expected);
    // The install engine is registered as well, so an empty list shows that the uninstall run left
    // it alone.
    EXPECT_TRUE(run.install.Calls().empty());
    run.Shot("status-uninstall-result");
    run.Click(IDOK);
    ASSERT_TRUE(run.WaitEnded());
}

// A failed initialise step whose cause the engine named shows that cause in the run's language and
// then closes the result page by itself; any other failure leaves the page for the user to close.
TEST(StatusDialog, FailedInitialiseShowsItsCauseAndClosesItself)
{
    // A failure cause and language with the box they should bring up. A null caption also selects
    // the other path through the loop, where no box is expected.
    struct Case {
        const char* name;
        DWORD dwRetValBits;
        WORD wLangID;
        const wchar_t* pszCaption;  // nullptr: no message box, the result page stays
        const wchar_t* pszMessage;
        const char* pszShot;        // screenshot of the box, when given
    };
    const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    // The .NET and missing-device causes each appear in English and in one other language, so both
    // caption and message must follow wLangID. A general failure has no box.
    const Case cases[] = {
        {".NET check failed", RETVAL_DOTNET_CHECK_FAILED, kEnglish, L"ERROR",
         L"Installation of Setup application is aborted. Please install .NET 4.8 or higher prior to installing Setup "
         L"application.", nullptr},
        {".NET check failed, German", RETVAL_DOTNET_CHECK_FAILED, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"FEHLER",
         L"Die Installation der Setup-Anwendung wurde abgebrochen. Installieren Sie .NET 4.8 oder h\u00f6her, "
         L"bevor Sie die Setup-Anwendung installieren.", "status-dotnet-box-german"},
        {"no device", RETVAL_NO_DEVICE, kEnglish, L"ERROR",
         L"Driver Installation Failed: Could not find the Telvoric HD Audio device for this driver.",
         "status-no-device-box"},
        {"no device, Japanese", RETVAL_NO_DEVICE, MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
         L"\u30a8\u30e9\u30fc",
         L"\u30c9\u30e9\u30a4\u30d0\u30fc\u306e\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb\u306b\u5931\u6557\u3057"
         L"\u307e\u3057\u305f: \u3053\u306e\u30c9\u30e9\u30a4\u30d0\u30fc\u306e Telvoric HD Audio "
         L"\u30c7\u30d0\u30a4\u30b9\u304c\u898b\u3064\u304b\u308a\u307e\u305b\u3093\u3067\u3057\u305f\u3002",
         nullptr},
        {"another failure", RETVAL_FAILURE, kEnglish, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        DialogRun run;
        run.sp.wLangID = c.wLangID;
        // The device name and the version below are inserted into the messages, so the expected
        // texts contain Telvoric HD Audio and 4.8 in each language. Both are set in each case, and
        // the failure bits decide which one is used.
        run.sp.csMissingDeviceName = "Telvoric HD Audio";
        run.sp.VerifyDotNetData.csInstallAppRequiredVerStr = "4.8";
        run.install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}};
        run.install.SetResult("SetupInstallEnviroment", FALSE, c.dwRetValBits);
        ASSERT_TRUE(run.Start()) << c.name;
        if (c.pszCaption == nullptr) {
            // TickUntil sends its ticks, which works here because no box should open and hold one
            // up.
            ASSERT_TRUE(run.TickUntil(STATE_COMPLETION)) << c.name;
            EXPECT_EQ(FindMessageBox(run.dialogThreadId, run.Hwnd()), (HWND)NULL) << c.name;
            // The page is idle at this point, so a dialog that has already ended would have closed
            // without being asked.
            EXPECT_FALSE(run.Ended()) << c.name << ": the result page waits for the user";
            run.Click(IDOK);
            EXPECT_TRUE(run.WaitEnded()) << c.name;
            continue;
        }
        // The box blocks the tick that shows it: ticks are posted, never sent, from here on.
        HWND hBox = NULL;
        // The box may take several ticks to appear, as the worker must finish and the page change
        // first, so each pass posts one more tick and searches again.
        ASSERT_TRUE(testbed::WaitUntil([&] {
            PostMessageW(run.Hwnd(), WM_TIMER, statusdlg::kManualTick, 0);
            hBox = FindMessageBox(run.dialogThreadId, run.Hwnd());
            return hBox != NULL;
        })) << c.name;
        wchar_t szCaption[260] = L"";
        GetWindowTextW(hBox, szCaption, 260);
        EXPECT_STREQ(szCaption, c.pszCaption) << c.name;
        EXPECT_EQ(MessageBoxText(hBox), c.pszMessage) << c.name;
        if (c.pszShot != nullptr)
            testbed::SaveWindowShot(hBox, c.pszShot);
        // This is the command the box's own OK button would send. It closes the box, and the
        // dialog must then end with no further click.
        PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(run.WaitEnded()) << c.name << ": the result page closes itself";
        EXPECT_EQ(run.result, IDOK) << c.name;
    }
}
