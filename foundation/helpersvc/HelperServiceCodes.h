// Waits, limits, keys and names of the helper-service client and of the asynchronous-install
// hand-shake (APPSYNC), named once.
#pragma once

#include <windows.h>

// A helper service's installation runs each tool with this time-out value (waited up to twice it).
constexpr DWORD HELPER_INSTALL_TIMEOUT_MS = 240000;
// After a request is written, the service is given this long to act on it.
constexpr DWORD HELPER_REQUEST_PAUSE_MS = 1000;
constexpr DWORD HELPER_ENDPOINT_REQUEST_PAUSE_MS = 5000;

// The asynchronous-install records, in the 64-bit view on 64-bit Windows.
#define APPSYNC_KEY "Software\\RQIParms\\AsyncInstallApp"
#define APPSYNC_EXE_NAME "csExeName"
#define APPSYNC_DISPLAY_NAME "csAppUninstallDisplayName"
#define APPSYNC_UNINSTALL_ARGS "csUninstallCmdLineArgs"
#define APPSYNC_PROCESS_NAME "csProcessName"
#define APPSYNC_DRIVER_PATH "csDriverPath"
#define APPSYNC_FLAGS "dwFlags"
#define APPSYNC_SIGNALED "Signaled"
// "csExeName" is read into a buffer of this size.
constexpr DWORD APPSYNC_EXE_NAME_BUFFER = 500;
// The parent's wait: a pass over the records, then this pause, while the time waited stays within
// the limit.
constexpr DWORD APPSYNC_POLL_MS = 1000;
constexpr DWORD APPSYNC_WAIT_LIMIT_MS = 90000;
// The Add/Remove roots whose entries an ended child's application is linked under.
#define APPSYNC_UNINSTALL_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define APPSYNC_UNINSTALL_ROOT_WOW64 "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

// Companion applications (eTLVRAddOnApp), under the Program Files folder.
enum : DWORD {
    TLVR_ADDON_AL3 = 0,
    TLVR_ADDON_EDDY = 1,
};
#define TLVR_ADDON_AL3_PATH "\\TELVORIC\\AL3\\RI-ZE-ZUR\\Auralith3.exe"
#define TLVR_ADDON_EDDY_PATH "\\TELVORIC\\Eddy\\Eddy.exe"
#define PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define PROGRAM_FILES_VALUE "ProgramFilesDir"

// CYORServiceIF's service types.
constexpr DWORD YOR_SERVICE_TYPE_MP = 1;   // "yormpservice"
constexpr DWORD YOR_SERVICE_TYPE_YOR = 2;  // "yorservice"
