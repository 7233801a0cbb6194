// CCPanel: the refresh of an open Control Panel window after an install or uninstall changed what
// it shows. Holds no data; used as a plain local object.
#pragma once

#include <windows.h>

class CCPanel {
public:
    // Opens the Control Panel through the system's control.exe.
    void OpenControlPanel();
    // The window's title for the running Windows (PANEL_TITLE_SIZE bytes).
    void GetWindowTitle(LPSTR pszTitleString);
    // An open window is closed and reopened on Windows 7 to 8.1 32-bit, gets the refresh command
    // on Vista and F5 everywhere else. Nothing happens without a window.
    void SendF5ToWindow();
};
