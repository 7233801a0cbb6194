// What the refreshes of the Add/Remove Programs and Control Panel windows share: their titles'
// libraries, string ids and fixed English texts, the refresh command, the start of control.exe
// through a table that tests replace, and the input attachment to a window's thread.
#pragma once

#include "foundation/log/LogScope.h"

#include <windows.h>
#include <shellapi.h>

// Window titles are held in buffers of this many bytes.
constexpr DWORD PANEL_TITLE_SIZE = 260;

// The Add/Remove Programs window: from Vista on its library string, else the older one.
#define PANEL_APPWIZ_LIBRARY "APPWIZ.CPL"
constexpr UINT PANEL_APPWIZ_TITLE_ID = 159;
constexpr UINT PANEL_APPWIZ_TITLE_ID_XP = 56;
#define PANEL_APPWIZ_TITLE "Programs and Features"
#define PANEL_APPWIZ_TITLE_XP "Add Or Remove Programs"
#define PANEL_APPWIZ_PARAMETERS "appwiz.cpl"

// The Control Panel window: a fixed title on Windows 7 to 8.1 32-bit, else the library string.
#define PANEL_SHELL_LIBRARY "SHELL32.DLL"
constexpr UINT PANEL_CPANEL_TITLE_ID = 4161;
#define PANEL_CPANEL_TITLE "Control Panel"
#define PANEL_CPANEL_TITLE_WIN7 "All Control Panel Items"

#define PANEL_CONTROL_TOOL "control.exe"
// The refresh command of both windows (WM_COMMAND, lParam 0).
constexpr WPARAM PANEL_REFRESH_COMMAND = 41504;
// The wait after reopening the Control Panel, and the longest wait for an ended window owner.
constexpr DWORD PANEL_REOPEN_WAIT_MS = 1000;
constexpr DWORD PANEL_OWNER_END_WAIT_MS = 5000;
// ShellExecuteEx's mask: no error dialogs, wait for DDE start-up, the process handle handed back
// (and closed at once).
constexpr ULONG PANEL_SHELLEXECUTE_MASK = SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;

// The shell start of control.exe; tests replace it to record the start and must restore it.
struct PANEL_SHELL_TABLE {
    BOOL (*pfnShellExecuteEx)(SHELLEXECUTEINFOA* pInfo);
};
PANEL_SHELL_TABLE& GetPanelShell();
const PANEL_SHELL_TABLE& GetRealPanelShell();

// Loads the string from the system folder's library (as a data file only) into pszTitle
// (PANEL_TITLE_SIZE); the fixed title when the library or the string does not load (logged).
void LoadPanelTitle(CLogScope& log, LPCSTR pszLibrary, UINT uID, LPCSTR pszFixedTitle, LPSTR pszTitle);

// Opens control.exe from the system folder with the parameters, verb "open", shown normally;
// FALSE when the shell start failed.
BOOL StartControlPanel(LPCSTR pszParameters);

// The calling thread's input attached to the thread of a window, for the object's lifetime.
class CAttachedInput {
public:
    explicit CAttachedInput(HWND hWnd);
    ~CAttachedInput();
    CAttachedInput(const CAttachedInput&) = delete;
    CAttachedInput& operator=(const CAttachedInput&) = delete;

private:
    DWORD m_dwOwnThread;
    DWORD m_dwWindowThread;
    BOOL m_bAttached;
};
