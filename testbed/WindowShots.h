// Screenshots of windows for a person to look at: PNG files under the build folder's
// "screenshots" folder, named by the test.
#pragma once

#include "testbed/WaitScale.h"

#include <string>
#include <windows.h>

namespace testbed {

// Saves what the screen shows of the window as <build>\screenshots\<name>.png; the path, or empty
// when it could not be saved.
std::string SaveWindowShot(HWND hWnd, const std::string& name);

// Polls until the condition holds or the time is up (for windows driven from another thread); the
// time scaled for the run (WaitScale.h).
template <typename PREDICATE>
bool WaitUntil(PREDICATE condition, DWORD dwTimeoutMs = 20000)
{
    const DWORD dwBound = ScaledWait(dwTimeoutMs);
    for (DWORD waited = 0; !condition(); waited += 20) {
        if (waited >= dwBound)
            return false;
        Sleep(20);
    }
    return true;
}

// The text of a dialog's control, and whether it is shown.
std::wstring ControlText(HWND hDlg, int nID);
bool ControlShown(HWND hDlg, int nID);

} // namespace testbed
