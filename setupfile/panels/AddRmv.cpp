// The Add/Remove Programs window's refresh: found by its title, sent the refresh command, or
// before Vista closed (its owner ended) and opened again.
#include "setupfile/panels/CAddRmv.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/system/OSPlatform.h"
#include "setupfile/engine/EnginePlatform.h"
#include "setupfile/panels/PanelWindows.h"

namespace {

// The programs that host the Add/Remove window: a window of this title owned by anything else is
// not the system's, and its owner is never ended.
const char* const kWindowHosts[] = {"explorer.exe", "rundll32.exe", "control.exe"};

BOOL IsWindowHostImage(LPCSTR pszModule)
{
    for (LPCSTR pszHost : kWindowHosts) {
        if (lstrcmpiA(pszModule, pszHost) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL IsVistaOrLater()
{
    return GetEnginePlatform().pfnGetOSPlatform() >= OS_WINVISTA;
}

} // namespace

void CAddRmv::GetWindowTitle(LPSTR pszTitleString)
{
    LOG_SCOPE("CAddRmv::GetWindowTitle");
    if (IsVistaOrLater()) {
        LoadPanelTitle(_log, PANEL_APPWIZ_LIBRARY, PANEL_APPWIZ_TITLE_ID, PANEL_APPWIZ_TITLE, pszTitleString);
    } else {
        LoadPanelTitle(_log, PANEL_APPWIZ_LIBRARY, PANEL_APPWIZ_TITLE_ID_XP, PANEL_APPWIZ_TITLE_XP, pszTitleString);
    }
    _log.Line("pszTitleString = %s\n", pszTitleString);
}

BOOL CAddRmv::EndWindowOwner(HWND hWnd)
{
    LOG_SCOPE("CAddRmv::EndWindowOwner");
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwProcessId);
    if (dwProcessId == 0 || dwProcessId == GetCurrentProcessId()) {
        _log.Failure("the window's owner is this program or unknown, not ended\n");
        return FALSE;
    }
    const TOOLHELP_API_TABLE& toolhelp = GetToolhelpApi();
    CKernelHandle hSnapshot(toolhelp.pfnCreateToolhelp32Snapshot(TH32CS_SNAPMODULE, dwProcessId));
    if (!hSnapshot.IsValid()) {
        _log.Failure("no module snapshot of process %lu\n", dwProcessId);
        return FALSE;
    }
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    if (!toolhelp.pfnModule32First(hSnapshot.Get(), &module) || !IsWindowHostImage(module.szModule)) {
        _log.Failure("the window's owner is no shell host, not ended\n");
        return FALSE;
    }
    CKernelHandle hProcess(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, dwProcessId));
    if (!hProcess.IsValid() || !TerminateProcess(hProcess.Get(), 0)) {
        _log.Failure("TerminateProcess == FALSE\n");
        return FALSE;
    }
    WaitForSingleObject(hProcess.Get(), PANEL_OWNER_END_WAIT_MS);
    return TRUE;
}

void CAddRmv::CloseARWindow(HWND hWnd)
{
    LOG_SCOPE("CAddRmv::CloseARWindow");
    HWND hFocus = GetFocus();
    EndWindowOwner(hWnd);
    if (IsWindow(hWnd)) {
        _log.Line("Timeout: IsWindow\n");
    }
    if (hFocus != NULL && IsWindow(hFocus)) {
        SetFocus(hFocus);
    }
}

void CAddRmv::OpenARWindow()
{
    LOG_SCOPE("CAddRmv::OpenARWindow");
    if (!StartControlPanel(PANEL_APPWIZ_PARAMETERS)) {
        _log.Failure("ShellExecuteExA == FALSE\n");
    }
}

void CAddRmv::SendF5ToWindow()
{
    LOG_SCOPE("CAddRmv::SendF5ToWindow");
    char szTitle[PANEL_TITLE_SIZE] = {};
    GetWindowTitle(szTitle);
    HWND hWnd = FindWindowA(NULL, szTitle);
    if (hWnd == NULL) {
        _log.Failure("No Window\n");
        return;
    }
    CAttachedInput input(hWnd);
    if (IsVistaOrLater()) {
        PostMessageA(hWnd, WM_COMMAND, PANEL_REFRESH_COMMAND, 0);
        return;
    }
    // Reopened only when the old window really went: a second window would show beside it.
    CloseARWindow(hWnd);
    if (!IsWindow(hWnd)) {
        OpenARWindow();
    }
}
