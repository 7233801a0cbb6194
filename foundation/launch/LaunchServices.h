// Services that the process launcher takes from layers above the foundation: the application's
// command-line switch reader (for the "SWTM" window-close switches of a program text) and the
// helper service's start of a program as the logged-on user. The layer that owns a service puts
// its entry in this table at start-up; an empty entry means that the service is not there, and
// the launcher then goes without it (no window-close requests, no start as the logged-on user).
#pragma once

#include "framework/CString.h"

#include <windows.h>

struct LAUNCH_SERVICES_TABLE {
    // Finds the first switch pszSwitch with a non-empty value in csText, cuts it out of csText
    // and stores its value in csValue; FALSE (both unchanged) when there is none.
    BOOL (*pfnTakeSwitchValue)(CString& csText, LPCSTR pszSwitch, CString& csValue);
    // Asks the helper service to start the program as the logged-on user; TRUE when the request
    // was made. dwResourceSource selects where the service's executable comes from.
    BOOL (*pfnRunAsLoggedOnUser)(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD dwResourceSource);
};

// The table in use; its entries start empty. Tests may replace entries and must restore them.
LAUNCH_SERVICES_TABLE& GetLaunchServices();
