// MonitorAppSyncInfo: what a parent records about an application installer it started without
// waiting (an instance of this program), so that it can wait for the child's end and then link the
// application's Add/Remove entry to the device.
#pragma once

#include "framework/CString.h"

#include <windows.h>

struct MonitorAppSyncInfo {
    CString csExeName;                  // full path of the child program; the child finds its record by it
    CString csAppUninstallDisplayName;  // display name of the application's Add/Remove entry
    CString csUninstallCmdLineArgs;     // arguments for its uninstall command
    CString csProcessName;              // process name to record in the entry
    CString csDriverPath;               // driver path to record in the entry as its device
    DWORD dwFlags = 0;                  // APPSYNC_FLAG_*
};

// dwFlags: link the Add/Remove entry to the device when the wait ends.
constexpr DWORD APPSYNC_FLAG_LINK_TO_DEVICE = 0x1;
