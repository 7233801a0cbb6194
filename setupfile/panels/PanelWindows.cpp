// The pieces both window refreshes use: titles from the system's libraries, the start of the
// system's control.exe, and the input attachment.
#include "setupfile/panels/PanelWindows.h"

#include "foundation/core/SystemExports.h"
#include "foundation/system/SystemTools.h"
#include "framework/CString.h"

namespace {

BOOL RealShellExecuteEx(SHELLEXECUTEINFOA* pInfo)
{
    return ShellExecuteExA(pInfo);
}

const PANEL_SHELL_TABLE g_realPanelShell = {RealShellExecuteEx};
PANEL_SHELL_TABLE g_panelShell = g_realPanelShell;

} // namespace

PANEL_SHELL_TABLE& GetPanelShell()
{
    return g_panelShell;
}

const PANEL_SHELL_TABLE& GetRealPanelShell()
{
    return g_realPanelShell;
}

void LoadPanelTitle(CLogScope& log, LPCSTR pszLibrary, UINT uID, LPCSTR pszFixedTitle, LPSTR pszTitle)
{
    // Only the system folder's library, and only its resources: a library of that name beside
    // the package must neither be picked up nor have its code run.
    HMODULE hLib = LoadSystemLibraryAsData(pszLibrary);
    if (hLib == NULL) {
        log.Failure("hLib == NULL\n");
        lstrcpynA(pszTitle, pszFixedTitle, PANEL_TITLE_SIZE);
        return;
    }
    if (LoadStringA(hLib, uID, pszTitle, PANEL_TITLE_SIZE) <= 0) {
        log.Failure("Failed LoadStringA\n");
        lstrcpynA(pszTitle, pszFixedTitle, PANEL_TITLE_SIZE);
    }
    FreeLibrary(hLib);
}

BOOL StartControlPanel(LPCSTR pszParameters)
{
    // By full path: a control.exe in the package folder must not start in its place.
    CString csTool;
    if (!GetSystemToolPath(PANEL_CONTROL_TOOL, csTool)) {
        return FALSE;
    }
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = PANEL_SHELLEXECUTE_MASK;
    info.lpVerb = "open";
    info.lpFile = csTool.GetString();
    info.lpParameters = pszParameters;
    info.nShow = SW_SHOW;
    const BOOL bStarted = GetPanelShell().pfnShellExecuteEx(&info);
    if (bStarted && info.hProcess != NULL) {
        CloseHandle(info.hProcess);
    }
    return bStarted;
}

CAttachedInput::CAttachedInput(HWND hWnd)
    : m_dwOwnThread(GetCurrentThreadId()), m_dwWindowThread(GetWindowThreadProcessId(hWnd, NULL)), m_bAttached(FALSE)
{
    if (m_dwWindowThread != 0 && m_dwWindowThread != m_dwOwnThread) {
        m_bAttached = AttachThreadInput(m_dwOwnThread, m_dwWindowThread, TRUE);
    }
}

CAttachedInput::~CAttachedInput()
{
    if (m_bAttached) {
        AttachThreadInput(m_dwOwnThread, m_dwWindowThread, FALSE);
    }
}
