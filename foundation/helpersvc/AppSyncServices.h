// What the asynchronous-install wait takes from the setup-file engine, which sits above this
// layer: linking an application's Add/Remove entries to the device. The engine puts its entry in
// this table at start-up; while it is empty the link is skipped (and logged).
#pragma once

#include <windows.h>

struct APPSYNC_SERVICES_TABLE {
    // Under the Uninstall root key path, updates the entries whose "DisplayName" equals the display
    // name: appends the uninstall arguments, records the process name and the driver path.
    void (*pfnSetupUninstallAppWithDevice)(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs,
                                           LPCSTR pszProcessName, LPCSTR pszDriverPath, DWORD dwFlags);
};

// The table in use; its entries start empty. Tests may replace entries and must restore them.
APPSYNC_SERVICES_TABLE& GetAppSyncServices();
