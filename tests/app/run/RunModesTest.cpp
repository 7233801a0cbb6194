// The setup as the application object starts it, watched through the windows it shows: the
// package's picture first in an interactive install, then the progress dialog page by page; no
// picture with "-S1", in a continued install or an uninstall, no window at all when silent; and a
// splash closed before it started the setup does not skip the setup.
#include "app/CSetupApp.h"
#include "app/dialogs/SetupResources.h"
#include "app/engines/SetupEngines.h"
#include "foundation/setup/SetupBits.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StandInEngines.h"
#include "testbed/TestBed.h"
#include "testbed/WindowShots.h"
#include "tests/app/dialogs/SplashPicture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using splashtest::WritePicture;

namespace {

const wchar_t kInstallWelcome[] = L"Welcome to the device driver installation wizard.";
const wchar_t kInstallResult[] = L"Device driver installation complete.";
const wchar_t kUninstallWelcome[] = L"Welcome to the device driver uninstallation wizard.";
const wchar_t kUninstallResult[] = L"Device driver uninstallation complete.";

struct ThreadWindows {
    HWND hSplash = NULL;
    HWND hStatus = NULL;
};

// The progress dialog is the window with the device list; any other dialog is the splash screen.
BOOL CALLBACK SortWindow(HWND hWnd, LPARAM lParam)
{
    ThreadWindows* p = reinterpret_cast<ThreadWindows*>(lParam);
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    if (strcmp(szClass, "#32770") != 0)
        return TRUE;
    if (GetDlgItem(hWnd, IDC_STATUS_DEVICES) != NULL)
        p->hStatus = hWnd;
    else
        p->hSplash = hWnd;
    return TRUE;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// RunModes on a thread of its own, so that the test can watch and drive the windows it shows.
class ModesRun {
public:
    explicit ModesRun(CSetupApp& app) : m_app(app)
    {
        m_hThread = CreateThread(NULL, 0, &ModesRun::Run, this, 0, &m_dwThreadId);
    }
    ~ModesRun()
    {
        // A run a failed test left open: every window is told to close until the run ends.
        for (int i = 0; i < 200 && !Ended(); ++i) {
            ThreadWindows windows = Windows();
            for (HWND hWnd : {windows.hStatus, windows.hSplash})
                if (hWnd != NULL)
                    PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
            WaitForSingleObject(m_hThread, 50);
        }
        CloseHandle(m_hThread);
    }
    bool Ended() const { return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }
    ThreadWindows Windows() const
    {
        ThreadWindows windows;
        EnumThreadWindows(m_dwThreadId, SortWindow, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }

    // What the user sees, in order: "splash" and "progress" when each first shows, then the title of
    // each page that waits for OK, which the test then clicks; until the run ends.
    // bCloseSplash: the splash is closed the moment it shows, before its first tick.
    std::vector<std::string> Watch(const std::string& shotName, bool bCloseSplash)
    {
        std::vector<std::string> seen;
        std::wstring clickedTitle;
        testbed::WaitUntil(
            [&] {
                if (Ended())
                    return true;
                ThreadWindows windows = Windows();
                if (windows.hSplash != NULL && IsWindowVisible(windows.hSplash) && !Seen(seen, "splash")) {
                    seen.push_back("splash");
                    if (bCloseSplash)
                        PostMessageW(windows.hSplash, WM_COMMAND, IDCANCEL, 0);
                    else
                        testbed::SaveWindowShot(windows.hSplash, shotName + "-splash");
                }
                if (windows.hStatus == NULL || !IsWindowVisible(windows.hStatus))
                    return false;
                if (!Seen(seen, "progress"))
                    seen.push_back("progress");
                // Every page has a title: an empty one is the dialog going away after the last OK.
                const std::wstring title = testbed::ControlText(windows.hStatus, IDC_STATUS_TITLE);
                if (!title.empty() && testbed::ControlShown(windows.hStatus, IDOK) && title != clickedTitle) {
                    seen.push_back(Narrow(title));
                    testbed::SaveWindowShot(windows.hStatus, shotName + "-" + std::to_string(seen.size()));
                    clickedTitle = title;
                    PostMessageW(windows.hStatus, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(windows.hStatus, IDOK)));
                }
                return false;
            },
            60000);
        return seen;
    }

private:
    static bool Seen(const std::vector<std::string>& seen, const std::string& what)
    {
        for (const std::string& item : seen)
            if (item == what)
                return true;
        return false;
    }
    static DWORD WINAPI Run(LPVOID pThis)
    {
        static_cast<ModesRun*>(pThis)->m_app.RunModes();
        return 0;
    }

    CSetupApp& m_app;
    HANDLE m_hThread = NULL;
    DWORD m_dwThreadId = 0;
};

struct ModeCase {
    const char* name;
    DWORD dwMode;
    bool bPicture;  // the package names a splash picture
    bool bCloseSplash;
    std::vector<std::string> seen;
    std::vector<std::string> installCalls;
    std::vector<std::string> uninstallCalls;
    bool bSplashLine;
    bool bClosedLine;
};

} // namespace

TEST(RunModes, AnInteractiveInstallShowsTheSplashThenTheProgressDialog)
{
    const std::string welcome = Narrow(kInstallWelcome), done = Narrow(kInstallResult);
    const std::vector<std::string> installed = {"SetupInstallEnviroment", "Install"};
    const ModeCase cases[] = {
        {"install with a picture", INSTALL_MODE, true, false, {"splash", "progress", welcome, done}, installed, {},
         true, false},
        {"splash closed before its first tick", INSTALL_MODE, true, true, {"splash", "progress", welcome, done},
         installed, {}, true, true},
        {"install without a picture", INSTALL_MODE, false, false, {"progress", welcome, done}, installed, {}, false,
         false},
        {"-S1", INSTALL_MODE | NO_SPLASH, true, false, {"progress", welcome, done}, installed, {}, false, false},
        {"continued install", INSTALL_MODE | CONTINUED_INSTALL_MODE, true, false, {"progress", welcome, done},
         {"Install"}, {}, false, false},
        {"silent install", INSTALL_MODE | SILENT_MODE, true, false, {},
         {"SetupInstallEnviroment", "Install", "DoGyorDeferInstallApp"}, {}, false, false},
        {"uninstall", UNINSTALL_MODE, true, false,
         {"progress", Narrow(kUninstallWelcome), Narrow(kUninstallResult)}, {},
         {"SetupUninstallEnviroment", "Uninstall"}, false, false},
        {"silent uninstall", UNINSTALL_MODE | SILENT_MODE, true, false, {}, {},
         {"SetupUninstallEnviroment", "Uninstall"}, false, false},
    };
    // The steps write the machine's one progress record.
    testbed::SharedStateLock progBarLock("ProgBar");
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        testbed::ScratchFolder folder("modes");
        testbed::StandInInstallEngine install;
        testbed::StandInUninstallEngine uninstall;
        install.rows[DEVICE_INFO_BEFORE_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 1}};
        install.rows[DEVICE_INFO_AFTER_INSTALL] = {{"Telvoric HD Audio VEN_7E2D", 4}};
        uninstall.rows[DEVICE_INFO_BEFORE_REMOVAL] = {{"Telvoric HD Audio VEN_7E2D", 3}};
        uninstall.rows[DEVICE_INFO_AFTER_REMOVAL] = {{"Telvoric HD Audio VEN_7E2D", 6}};
        std::vector<std::string> seen;
        bool bSplashLine = false, bClosedLine = false;
        {
            testbed::ScopedRunLog log;
            CSetupApp app;
            // After the application object, which registers its own engine when it is made.
            SetInstallEngine(&install);
            SetUninstallEngine(&uninstall);
            SETUP_PARMS& sp = app.m_SetupParms;
            sp.hResInstance = GetModuleHandleA(NULL);
            sp.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
            sp.dwMode = c.dwMode;
            snprintf(sp.szSetupSrcDir, sizeof(sp.szSetupSrcDir), "%s\\", folder.Path().c_str());
            if (c.bPicture) {
                WritePicture(folder / "Splash.jpg");
                sp.FileCfgParms.csSplashScreenFile = (folder / "Splash.jpg").c_str();
            }
            ModesRun run(app);
            std::string shot = std::string("modes-") + c.name;
            std::replace(shot.begin(), shot.end(), ' ', '-');
            seen = run.Watch(shot, c.bCloseSplash);
            EXPECT_TRUE(run.Ended()) << "the run ends once the pages that wait for OK got it";
            bSplashLine = log.Contains("Display Splash Screen");
            bClosedLine = log.Contains("the splash screen ended before the setup started");
        }
        SetInstallEngine(nullptr);
        SetUninstallEngine(nullptr);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(bSplashLine, c.bSplashLine);
        EXPECT_EQ(bClosedLine, c.bClosedLine) << "a closed splash still runs the setup";
        EXPECT_EQ(install.Calls(), c.installCalls);
        EXPECT_EQ(uninstall.Calls(), c.uninstallCalls);
    }
}
