// The parameter record, mode bits, entry flags, list keys, default flags and waits of the
// registry-described operation lists (CRegOps), named once for CRegOps and its callers.
#pragma once

#include <windows.h>

// Size of the list root path of a pass (characters, terminator included).
constexpr DWORD REGOPS_PATH_SIZE = 260;

// The parameter record of one pass.
struct REGOPS_INFO {
    char szRegInfoPath[REGOPS_PATH_SIZE];   // the list root, relative to HKLM
    DWORD dwMode;                           // one REGOPS_MODE_* bit: the point of the run
};

// ---- Mode bits: the point of the run a pass is made at ----
// Install, before the driver (or application) install: nothing of the package installed yet.
constexpr DWORD REGOPS_MODE_INSTALL_BEFORE_NEW = 0x001;
// Install, after a successful install: nothing of the package was installed before.
constexpr DWORD REGOPS_MODE_INSTALL_AFTER_NEW = 0x002;
// Uninstall, before device removal.
constexpr DWORD REGOPS_MODE_UNINSTALL_BEFORE = 0x004;
// Uninstall, after device removal.
constexpr DWORD REGOPS_MODE_UNINSTALL_AFTER = 0x008;
// Install, before: an installed driver (application) whose version is not above the package's.
constexpr DWORD REGOPS_MODE_INSTALL_BEFORE_UPDATE = 0x010;
// Install, after: the same case.
constexpr DWORD REGOPS_MODE_INSTALL_AFTER_UPDATE = 0x020;
// Install, before: the installed driver (application) is newer than the package's.
constexpr DWORD REGOPS_MODE_INSTALL_BEFORE_NEWER = 0x100;
// Install, after: the same case.
constexpr DWORD REGOPS_MODE_INSTALL_AFTER_NEWER = 0x200;
// A pass does anything only with one of these bits.
constexpr DWORD REGOPS_MODE_MASK = 0x33F;

// ---- Option bits of an entry's flags (beside the mode bits) ----
// Device file lists: also delete the same file below every user profile.
constexpr DWORD REGOPS_FLAG_EVERY_USER = 0x8000;
// Service lists: stop the service but do not delete it.
constexpr DWORD REGOPS_FLAG_STOP_ONLY = 0x10000;
// Stop-program lists: act on the parent process of the matching process.
constexpr DWORD REGOPS_FLAG_PARENT_PROCESS = 0x100000;
// Stop-program lists: stop through the system's TASKKILL (waited for) instead of terminating.
constexpr DWORD REGOPS_FLAG_TASKKILL = 0x200000;
// Start-program list: wait for the started program, up to REGOPS_WAIT_LIMIT_MS.
constexpr DWORD REGOPS_FLAG_WAIT = 0x1000000;

// ---- The two service lists (dwSeviceType of CRegOps::GetListOfServices) ----
constexpr DWORD REGOPS_SERVICE_STOP_LIST = 0x80000;
constexpr DWORD REGOPS_SERVICE_START_LIST = 0x40000;

// ---- Default flags of the entries in object form, by list ----
constexpr DWORD REGOPS_DEFAULT_KILL_APPS = 0x6;
constexpr DWORD REGOPS_DEFAULT_LAUNCH_APPS = 0x6;
constexpr DWORD REGOPS_DEFAULT_PREV_FILES = 0x22;
constexpr DWORD REGOPS_DEFAULT_FILES = 0x4;
constexpr DWORD REGOPS_DEFAULT_APP_PATHS_FILES = 0x8;
constexpr DWORD REGOPS_DEFAULT_IDELETE_REG = 0x2;
constexpr DWORD REGOPS_DEFAULT_REG = 0x4;
// Object-form service entries are taken by the stop list in these modes, by the start list in
// those.
constexpr DWORD REGOPS_SERVICE_STOP_MODES = REGOPS_MODE_UNINSTALL_BEFORE | REGOPS_MODE_UNINSTALL_AFTER;
constexpr DWORD REGOPS_SERVICE_START_MODES = REGOPS_MODE_INSTALL_AFTER_NEW | REGOPS_MODE_INSTALL_AFTER_UPDATE;

// ---- List keys below the list root ----
#define REGOPS_KEY_KILL_APPS_1 "InstallControl\\KillAppsList"
#define REGOPS_KEY_KILL_APPS_2 "KillAppsList"
#define REGOPS_KEY_KILL_APPS_3 "Application\\Kill"
#define REGOPS_KEY_LAUNCH_APPS "Application\\Launch"
#define REGOPS_KEY_ZPM_SERVICES "ZpmServices"
#define REGOPS_KEY_SERVICES "Services"
#define REGOPS_KEY_ZPM_SERVICES_STOP "ZpmServices\\Stop"
#define REGOPS_KEY_SERVICES_STOP "Services\\Stop"
#define REGOPS_KEY_ZPM_SERVICES_START "ZpmServices\\Start"
#define REGOPS_KEY_SERVICES_START "Services\\Start"
#define REGOPS_KEY_PREV_FILES "PrevFiles"
#define REGOPS_KEY_FILES "Files"
#define REGOPS_KEY_APP_PATHS "Files\\AppPaths"
#define REGOPS_KEY_IDELETE_REG_VALUES "IDeleteRegValues"
#define REGOPS_KEY_REG_VALUES "RegValues"
#define REGOPS_KEY_IDELETE_REG_KEYS "IDeleteRegKeys"
#define REGOPS_KEY_REG_KEYS "RegKeys"

// The device file lists below "Files" and "PrevFiles".
#define REGOPS_FILES_INF "\\INF"
#define REGOPS_FILES_CAT "\\CAT"
#define REGOPS_FILES_VXDDLL "\\VXDDLL"
#define REGOPS_FILES_DLL "\\DLL"
#define REGOPS_FILES_SYS "\\SYS"
// Their folders, below the Windows folder or the system folder.
#define REGOPS_FOLDER_INF "\\INF"
#define REGOPS_FOLDER_CATROOT "\\CATROOT\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}"
#define REGOPS_FOLDER_SYSWOW64 "\\SYSWOW64"
#define REGOPS_FOLDER_DRIVERS "\\SYSTEM32\\DRIVERS"

// ---- System keys the lists refer to (HKLM) ----
#define REGOPS_APP_PATHS_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
#define REGOPS_APP_PATH_VALUE "Path"
#define REGOPS_PROFILE_LIST_KEY "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"
#define REGOPS_PROFILE_IMAGE_PATH_VALUE "ProfileImagePath"
// The service manager's database that the service lists work on.
#define REGOPS_SERVICES_DATABASE "ServicesActive"

// The path tokens of a profile folder.
#define REGOPS_SYSTEMROOT_TOKEN "%SYSTEMROOT%"
#define REGOPS_SYSTEMDRIVE_TOKEN "%SYSTEMDRIVE%"

// Registry values of the lists' targets (App Paths, profile folders) are read into buffers of
// this size (bytes, terminator included); a longer one counts as unreadable.
constexpr DWORD REGOPS_VALUE_BUFFER = 260;

// ---- Stopping programs ----
// The system's tool and its arguments for a stop through TASKKILL (by full path from the system
// folder).
#define REGOPS_TASKKILL_TOOL "taskkill.exe"
#define REGOPS_TASKKILL_ARGS " /F /PID %d"

// ---- Waits ----
// A started program waited for: steps of one second, up to this limit.
constexpr DWORD REGOPS_WAIT_LIMIT_MS = 60000;
// A stopping service is queried in steps of this length, until this long after the stop control.
constexpr DWORD REGOPS_SERVICE_POLL_MS = 500;
constexpr DWORD REGOPS_SERVICE_STOP_LIMIT_MS = 5000;
