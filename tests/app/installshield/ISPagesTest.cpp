// The InstallShield-look pages as the user meets them: the wizard page's texts and buttons, the
// plug-in page ending by itself once a listed device is present and its Cancel asking first, and
// the version and plug-in checks that show them, with the answer each leaves in "CmdResult".
#include "app/CSetupApp.h"
#include "app/dialogs/SetupResources.h"
#include "app/installshield/ISDialog.h"
#include "app/installshield/USBDetectHWIS.h"
#include "testbed/DeviceFixture.h"
#include "testbed/IniFolder.h"
#include "testbed/RawRegistry.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"
#include "tests/app/dialogs/DialogRunner.h"
#include "tests/app/installshield/ISCheckTestBed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using ischecktest::InstalledVersion;
using ischecktest::ProductKey;

// Carries one search through EnumWindows' single LPARAM: the title goes in and the handle comes
// out. hFound has to start as NULL, because a search that matches nothing never writes it.
struct WindowSearch {
    std::wstring title;
    HWND hFound;
};

// Called by EnumWindows once per top-level window; returning FALSE stops at the first match. The
// process id is compared as well as the title, so a window with the same caption in another
// process isn't taken. Hidden windows don't count, and the title must match in full, case
// included.
BOOL CALLBACK MatchOwnWindow(HWND hWnd, LPARAM lParam)
{
    WindowSearch* pSearch = reinterpret_cast<WindowSearch*>(lParam);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    wchar_t szTitle[260] = {};
    GetWindowTextW(hWnd, szTitle, 260);
    if (dwPid == GetCurrentProcessId() && IsWindowVisible(hWnd) && pSearch->title == szTitle) {
        pSearch->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of this process with this title; NULL when there is none.
HWND FindOwnWindow(const std::wstring& title)
{
    WindowSearch search = {title, NULL};
    // EnumWindows also returns FALSE when the callback stops it early, so its return value can't
    // tell found from failed. Only hFound is read.
    EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

// The page with this title whose heading reads so, once it shows.
HWND WaitForPage(const std::wstring& title, const std::wstring& heading)
{
    HWND hPage = NULL;
    // Each poll looks the window up afresh, because the plug-in page, the version question and the
    // interrupted page share one title and follow each other as different windows. Only the
    // heading tells them apart.
    testbed::WaitUntil([&] {
        hPage = FindOwnWindow(title);
        return hPage != NULL && testbed::ControlText(hPage, IDC_IS_HEADING) == heading;
    });
    // After a timeout hPage may still hold a window with the right title but another heading, so
    // the heading is compared again before the handle is given out.
    return hPage != NULL && testbed::ControlText(hPage, IDC_IS_HEADING) == heading ? hPage : NULL;
}

// Posts the message a button sends its dialog when pressed. It is posted rather than sent because
// the handler may open another modal window, as Cancel does with its confirmation: a sent message
// would hold the test thread until that window closed, and the test is the one that has to answer
// it.
void Click(HWND hDlg, int nID)
{
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, nID)));
}

// For a window of the same process GetWindowTextW sends WM_GETTEXT, so the thread owning the
// window must be handling messages or this call waits. Captions are cut at 259 characters.
std::wstring Title(HWND hWnd)
{
    wchar_t szTitle[260] = {};
    GetWindowTextW(hWnd, szTitle, 260);
    return szTitle;
}

// The tests hand this name in as csPromptPlugInDeviceStr and expect it inside the page texts.
// Those expected texts, kTitle included, spell it out again, so a change here has to be made in
// each of them.
const wchar_t kProduct[] = L"Telvoric Test Audio";
const wchar_t kTitle[] = L"Telvoric Test Audio - InstallShield Wizard";
const wchar_t kInterruptedHeading[] = L"InstallShield Wizard Complete";

// The interrupted page: its texts, then Finish.
void FinishInterruptedPage(const char* pszCase)
{
    HWND hPage = WaitForPage(kTitle, kInterruptedHeading);
    // ASSERT_NE returns from this helper only. The caller carries on to join its checking thread.
    ASSERT_NE(hPage, static_cast<HWND>(NULL)) << pszCase << ": no interrupted page";
    EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_TEXT1),
              L"The wizard was interrupted before Telvoric Test Audio could be completely installed.")
        << pszCase;
    EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_TEXT5), L"Click finish to exit the wizard.") << pszCase;
    // The page's single button sits in the second slot, so the first must stay hidden.
    EXPECT_FALSE(testbed::ControlShown(hPage, IDC_IS_BUTTON_FIRST)) << pszCase;
    EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_BUTTON_SECOND), L"Finish") << pszCase;
    Click(hPage, IDC_IS_BUTTON_SECOND);
}

} // namespace

// Each row gives the page two button texts, checks that a button shows exactly when its text isn't
// empty, then ends the page by a button or the close box and compares the modal result.
TEST(ISPages, TheWizardPageShowsOnlyTheButtonsItHasTextsForAndEndsAsThoseSay)
{
    struct Case {
        const char* name;
        const char* button1;
        const char* button2;
        int nPress; // 0: the close box
        INT_PTR nResult;
    };
    // The result follows the button's slot, not its caption: the first slot gives IDOK, the second
    // IDCANCEL. That is why "Finish" alone ends with IDCANCEL, the same as closing the page.
    const Case cases[] = {
        {"no buttons, closed", "", "", 0, IDCANCEL},
        {"only Finish", "", "Finish", IDC_IS_BUTTON_SECOND, IDCANCEL},
        {"Yes", "Yes", "No", IDC_IS_BUTTON_FIRST, IDOK},
        {"No", "Yes", "No", IDC_IS_BUTTON_SECOND, IDCANCEL},
    };
    for (const Case& c : cases) {
        ISWizardText text;
        text.csTitle = "Telvoric Test Audio - InstallShield Wizard";
        text.csHeading = "Heading";
        text.csText1 = "Line one";
        text.csText3 = "Line three";
        text.csText5 = "Line five";
        text.csButton1 = c.button1;
        text.csButton2 = c.button2;
        text.hResModule = GetModuleHandleA(NULL);
        // The page gets a pointer to text, so text is declared before dlg, and dlg before run.
        // Destruction runs in reverse and neither goes while something declared later may still
        // use it.
        CISDialog dlg(&text, nullptr);
        dialogtest::ModalRunner run(&dlg);
        ASSERT_TRUE(run.WaitShown()) << c.name;
        HWND hDlg = run.Hwnd();
        EXPECT_EQ(Title(hDlg), kTitle) << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_HEADING), L"Heading") << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_TEXT1), L"Line one") << c.name;
        // csText2 is never set, so its line must stay empty even though the lines around it are
        // filled.
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_TEXT2), L"") << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_TEXT5), L"Line five") << c.name;
        EXPECT_EQ(testbed::ControlShown(hDlg, IDC_IS_BUTTON_FIRST), *c.button1 != '\0') << c.name;
        EXPECT_EQ(testbed::ControlShown(hDlg, IDC_IS_BUTTON_SECOND), *c.button2 != '\0') << c.name;
        if (*c.button1 != '\0') {
            EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_BUTTON_FIRST), L"Yes") << c.name;
        }
        if (c.nPress == IDC_IS_BUTTON_FIRST)
            testbed::SaveWindowShot(hDlg, "is-wizard-page");
        if (c.nPress == 0)
            PostMessageW(hDlg, WM_CLOSE, 0, 0);
        else
            run.Click(c.nPress);
        // The result means something only once the page has ended, so a page that stays open stops
        // the test here.
        ASSERT_TRUE(run.WaitEnded()) << c.name;
        EXPECT_EQ(run.result, c.nResult) << c.name;
    }
}

// Runs the page against a device list in three ways: the device is there from the start, Cancel is
// confirmed, or Cancel is withdrawn after the device has arrived. The page must end with IDOK
// exactly when it logged finding the device.
TEST(ISPages, ThePlugInPageEndsOnceADeviceIsPresentAndCancelAsksFirst)
{
    struct Case {
        const char* name;
        bool bPresentAtStart;
        bool bCancel;
        bool bConfirm; // Yes in the exit confirmation
        INT_PTR nResult;
    };
    const Case cases[] = {
        {"device already present", true, false, false, IDOK},
        {"cancel confirmed", false, true, true, IDCANCEL},
        {"cancel withdrawn, then plugged in", false, true, false, IDOK},
    };
    for (const Case& c : cases) {
        // A fixture and a unique id for each row keep a device added in one row from ending the
        // page of the next.
        testbed::DeviceFixture devices;
        const std::string id = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1D01");
        if (c.bPresentAtStart) {
            ASSERT_FALSE(devices.Add({id}).empty()) << c.name;
        }
        INSTALLSHIELD_STRUCT is;
        is.csPromptPlugInDeviceStr = kProduct;
        IS_DEVICE_LIST list;
        _DEVICE_DATA other, device;
        other.csBusTypeAndDeviceID = "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_FFFC&SUBSYS_NOTHERE";
        device.csBusTypeAndDeviceID = id.c_str();
        // The entry that matches no device goes first, so the page finds the real one only if it
        // looks beyond the head of the list.
        list.AddTail(other);
        list.AddTail(device);
        testbed::ScopedRunLog log;
        CUSBDetectHWIS dlg(&is, &list, nullptr);
        dialogtest::ModalRunner run(&dlg);
        ASSERT_TRUE(run.WaitShown()) << c.name;
        HWND hDlg = run.Hwnd();
        EXPECT_EQ(Title(hDlg), kTitle) << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_HEADING),
                  L"Welcome to the InstallShield Wizard for Telvoric Test Audio")
            << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_IS_PLUGIN_TEXT), L"Please plug in Telvoric Test Audio") << c.name;
        if (c.bCancel) {
            testbed::SaveWindowShot(hDlg, "is-plugin-page");
            run.Click(IDCANCEL);
            HWND hConfirm = NULL;
            ASSERT_TRUE(testbed::WaitUntil([&] { return (hConfirm = FindOwnWindow(L"Exit Setup")) != NULL; }))
                << c.name;
            testbed::SaveWindowShot(hConfirm, "is-exit-confirmation");
            if (!c.bConfirm) {
                // Plugged in while the question is open: the page waits for the answer. Two more
                // ends of its poll's tick, the second from a tick begun after the device came,
                // show that a tick looked while the device was there.
                const char* const pszTickEnd = "EXIT:  CUSBDetectHWIS::OnTimer";
                const int nTicks = log.CountContaining(pszTickEnd);
                ASSERT_FALSE(devices.Add({id}).empty()) << c.name;
                EXPECT_TRUE(testbed::WaitUntil([&] { return log.CountContaining(pszTickEnd) >= nTicks + 2; }))
                    << c.name << ": the page stopped polling behind the open question";
                // These two checks have to come before the click below: once the question is
                // answered No, the page is expected to find the device and end.
                EXPECT_FALSE(run.Ended()) << c.name << ": the page ended behind the open question";
                EXPECT_FALSE(log.Contains("Device Found!")) << c.name;
            }
            // After No nothing more is pressed. The device is already present, so the page has to
            // end by itself with IDOK; after Yes it ends with IDCANCEL.
            Click(hConfirm, c.bConfirm ? IDC_IS_EXIT_YES : IDC_IS_EXIT_NO);
        }
        ASSERT_TRUE(run.WaitEnded()) << c.name;
        EXPECT_EQ(run.result, c.nResult) << c.name;
        EXPECT_EQ(log.Contains("Device Found!"), c.nResult == IDOK) << c.name;
    }
}

// Runs ISVerifyVersion on a second thread while this one plays the user: it reads the question,
// presses Yes or No, and then compares the answer left under the product key. The device and its
// driver are set up once, since the rows differ only in versions and choice.
TEST(ISPages, TheVersionCheckAsksBeforeAnOlderOrTheSameVersionAndAnswersTheUsersChoice)
{
    testbed::ScratchFolder infFolder("inf");
    testbed::DeviceFixture devices;
    const std::string id = testbed::UniqueName("HDAUDIO\\FUNC_01&VEN_XXXX&DEV_1D02");
    ASSERT_FALSE(devices.Add({id}).empty());
    ASSERT_TRUE(testbed::InstallDriver(
        id, testbed::WriteDriverInf(infFolder / "own.inf", {id}, {{"ProviderName", "Telvoric"}})));
    struct Case {
        const char* name;
        std::string package, installed;
        std::wstring text1, text3;
        bool bYes;
        const char* answer;
    };
    // The first fields already decide the first row: 7 is below 9, so the package is older
    // although its second field, 236, is far above 1. Yes must leave "1", No must leave "0".
    const Case cases[] = {
        // By weighted sums 7.236.1.1 would count as newer than 9.1.0.0 and nothing would be asked.
        {"older, agreed", "7.236.1.1", "9.1.0.0",
         L"You are attempting to install an older version, 7.236.1.1, of this software over the currently installed "
         L"version of 9.1.0.0",
         L"Would you like to install this older version of the software?", true, "1"},
        {"same, declined", "9.1.0.0", "9.1.0.0", L"The same version, 9.1.0.0, of this software is already installed",
         L"Would you like to reinstall this same version of the software?", false, "0"},
    };
    for (const Case& c : cases) {
        testbed::IniFolder folder("pkg");
        // A recorded version whose file is not there: the Add/Remove entry tells the installed one.
        folder.Add("pkg.ini", {{"PACKAGE_VERSION",
                                {"PACKAGE_VERSION0 = " + c.package,
                                 "PACKAGE_VERSION1 = 1.0.0.0, \\ISCheckNone\\none.dll, 2020.1.1"}}});
        InstalledVersion installed(c.installed);
        ProductKey product;
        CSetupApp app;
        app.m_SetupParms.hResInstance = GetModuleHandleA(NULL);
        // lstrcpynA cuts the path to the buffer and always terminates it. The sizeof is right only
        // while szSetupSrcDir is a char array; for a pointer it would give the pointer's size.
        lstrcpynA(app.m_SetupParms.szSetupSrcDir, (folder.Path() + "\\").c_str(),
                  sizeof(app.m_SetupParms.szSetupSrcDir));
        app.m_sInstallShieldStruct.csPromptPlugInDeviceStr = kProduct;
        app.m_sInstallShieldStruct.csVHWPNPID = id.c_str();
        app.m_sInstallShieldStruct.csVHWProdCode = product.name.c_str();
        // The check doesn't return until its page is answered, so it needs its own thread. It uses
        // app by reference, so app must outlive the join.
        std::thread check([&app] { app.ISVerifyVersion(); });
        HWND hPage = WaitForPage(kTitle, L"Welcome to the InstallShield Wizard for Telvoric Test Audio");
        // EXPECT, not ASSERT: returning early would destroy a std::thread that is still joinable,
        // which ends the whole test program through std::terminate.
        EXPECT_NE(hPage, static_cast<HWND>(NULL)) << c.name << ": no question";
        if (hPage != NULL) {
            EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_TEXT1), c.text1) << c.name;
            EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_TEXT3), c.text3) << c.name;
            EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_TEXT5), L"Click Yes to continue installation or No to exit.")
                << c.name;
            EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_BUTTON_FIRST), L"Yes") << c.name;
            EXPECT_EQ(testbed::ControlText(hPage, IDC_IS_BUTTON_SECOND), L"No") << c.name;
            if (c.bYes)
                testbed::SaveWindowShot(hPage, "is-version-question");
            Click(hPage, c.bYes ? IDC_IS_BUTTON_FIRST : IDC_IS_BUTTON_SECOND);
            // Declining brings up the interrupted page on the checking thread. It has to be
            // finished here, or the join below would wait for it.
            if (!c.bYes)
                FinishInterruptedPage(c.name);
        }
        // The answer is read only after the join, when the check has surely finished writing it.
        check.join();
        EXPECT_EQ(product.Answer(), c.answer) << c.name;
    }
}

// Takes the cancel path through the whole check: Cancel on the plug-in page, Yes in the
// confirmation, Finish on the interrupted page, then "0" as the answer.
TEST(ISPages, ThePlugInCheckCancelledAnswersNotPluggedInAfterTheInterruptedPage)
{
    ProductKey product;
    CSetupApp app;
    app.m_SetupParms.hResInstance = GetModuleHandleA(NULL);
    app.m_sInstallShieldStruct.csPromptPlugInDeviceStr = kProduct;
    // An id that no device has keeps the page from ending by itself, so only the cancel can end
    // it.
    app.m_sInstallShieldStruct.csVHWPNPID = "HDAUDIO\\FUNC_01&VEN_XXXX&DEV_FFFB&SUBSYS_NOTHERE";
    app.m_sInstallShieldStruct.csVHWProdCode = product.name.c_str();
    std::thread check([&app] { app.ISVerifyIfHWPluggedIn(); });
    HWND hPage = WaitForPage(kTitle, L"Welcome to the InstallShield Wizard for Telvoric Test Audio");
    EXPECT_NE(hPage, static_cast<HWND>(NULL));
    if (hPage != NULL) {
        Click(hPage, IDCANCEL);
        HWND hConfirm = NULL;
        EXPECT_TRUE(testbed::WaitUntil([&] { return (hConfirm = FindOwnWindow(L"Exit Setup")) != NULL; }));
        // Nested conditions stand in for ASSERT here, so that a missing window still leads to the
        // join.
        if (hConfirm != NULL) {
            Click(hConfirm, IDC_IS_EXIT_YES);
            FinishInterruptedPage("cancelled");
        }
    }
    check.join();
    EXPECT_EQ(product.Answer(), "0");
}
