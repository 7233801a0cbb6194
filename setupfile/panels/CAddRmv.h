// CAddRmv: the refresh of an open Add/Remove Programs window ("Programs and Features" from Vista
// on) after entries were added or removed. One of the engine object's bases; holds no data and
// serves as a plain local object as well.
#pragma once

#include <windows.h>

class CAddRmv {
public:
    // The window's title for the running Windows (PANEL_TITLE_SIZE bytes).
    void GetWindowTitle(LPSTR pszTitleString);
    // Ends the process that owns the window, when that is the system's shell or control-panel
    // host (explorer.exe, rundll32.exe, control.exe); any other owner is left alone.
    void CloseARWindow(HWND hWnd);
    // Opens Add/Remove Programs through the system's control.exe.
    void OpenARWindow();
    // An open window gets the refresh command from Vista on; before Vista it is closed and
    // opened again. Nothing happens without a window.
    void SendF5ToWindow();

private:
    // Ends the owner; FALSE when it was not ended (not a host, no snapshot, no termination).
    BOOL EndWindowOwner(HWND hWnd);
};
