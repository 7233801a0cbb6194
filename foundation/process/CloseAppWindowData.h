// The request to close one application window before an install or uninstall. The setup-file
// engine reads these from the setup INI files and the application from its switches; the
// foundation's SendExitMsgToApp carries them out, so the record is defined down here.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// How the application is asked to close (dwFlags); any other value means "by its process".
constexpr DWORD CLOSE_APP_BY_PROCESS = 0;
constexpr DWORD CLOSE_APP_BY_WINDOW_TITLE = 1;
constexpr DWORD CLOSE_APP_BY_MONITOR_VALUE = 2;

struct _CLOSE_APP_WINDOW_DATA {
    // The window title (by window title), else an executable name matched within the names of
    // the running processes.
    CString csAppName;
    // By monitor value: the name of a DWORD value under HKLM "SOFTWARE\Telvoric\Sync".
    CString csMonitorValueName;
    // The window message to send or post, 0 for the system close command; by monitor value the
    // bit mask to set in the value.
    UINT uExitMsg = 0;
    DWORD dwFlags = CLOSE_APP_BY_PROCESS;
};
