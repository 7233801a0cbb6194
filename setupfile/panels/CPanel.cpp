// The Control Panel window's refresh, chosen by the platform: closed and reopened, sent the
// refresh command, or sent F5.
#include "setupfile/panels/CCPanel.h"

#include "foundation/core/SystemClock.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/panels/PanelWindows.h"

namespace {

// Compares by numeric order, so every platform value numbered between the two ends counts as well,
// both ends included.
BOOL IsWin7ToWin81x86(DWORD dwPlatform)
{
    return dwPlatform >= OS_WIN7_32 && dwPlatform <= OS_WIN81_32;
}

} // namespace

void CCPanel::OpenControlPanel()
{
    LOG_SCOPE("CCPanel::OpenControlPanel");
    // With no applet named, control.exe opens the Control Panel itself.
    if (!StartControlPanel("")) {
        _log.Failure("ShellExecuteExA == FALSE\n");
    }
}

void CCPanel::GetWindowTitle(LPSTR pszTitleString)
{
    LOG_SCOPE("CCPanel::GetWindowTitle");
    if (IsWin7ToWin81x86(GetEnginePlatform().pfnGetOSPlatform())) {
        lstrcpynA(pszTitleString, PANEL_CPANEL_TITLE_WIN7, PANEL_TITLE_SIZE);
    } else {
        LoadPanelTitle(_log, PANEL_SHELL_LIBRARY, PANEL_CPANEL_TITLE_ID, PANEL_CPANEL_TITLE, pszTitleString);
    }
    _log.Line("pszTitleString = %s\n", pszTitleString);
}

void CCPanel::SendF5ToWindow()
{
    LOG_SCOPE("CCPanel::SendF5ToWindow");
    const DWORD dwPlatform = GetEnginePlatform().pfnGetOSPlatform();
    char szTitle[PANEL_TITLE_SIZE] = {};
    // The search below matches the whole title, so it depends on this text being exactly what the
    // window shows.
    GetWindowTitle(szTitle);
    HWND hWnd = FindWindowA(NULL, szTitle);
    if (hWnd == NULL) {
        _log.Line("No Window\n");
        return;
    }
    // Noted before the reopening, which can bring another window to the front.
    HWND hForeground = GetForegroundWindow();
    CAttachedInput input(hWnd);
    _log.Line("OSType = %lx\n", dwPlatform);
    if (IsWin7ToWin81x86(dwPlatform)) {
        _log.Line("Win7\n");
        // Posting returns at once, so the new window is requested without waiting for the old one
        // to close.
        PostMessageA(hWnd, WM_CLOSE, 0, 0);
        OpenControlPanel();
        ClockSleep(PANEL_REOPEN_WAIT_MS);
        // The noted window may be the Control Panel just closed; its handle is then no longer
        // valid and nothing is raised.
        if (hForeground != NULL && IsWindow(hForeground)) {
            BringWindowToTop(hForeground);
        }
    } else if (dwPlatform == OS_WINVISTA || dwPlatform == OS_WINVISTA64) {
        _log.Line("WinVista\n");
        PostMessageA(hWnd, WM_COMMAND, PANEL_REFRESH_COMMAND, 0);
    } else {
        _log.Line("WinXP\n");
        // Goes straight to the window's queue, so the window need not have the focus.
        PostMessageA(hWnd, WM_KEYDOWN, VK_F5, 0);
    }
}
