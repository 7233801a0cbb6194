// The file and registry directives of a setup INI file: the moments at which a flagged copy or
// delete runs (co-installer status bits), the setup statuses they are derived from, the directive
// keys, and the fixed names and paths of the per-INI registry and clean-up steps.
#pragma once

#include <windows.h>

// ---- Co-installer status: the moment of a device's work (the flags field of a line uses the same bits)
constexpr DWORD COINST_STATUS_PRE_INSTALL = 0x1;
constexpr DWORD COINST_STATUS_POST_INSTALL = 0x2;
constexpr DWORD COINST_STATUS_PRE_UNINSTALL = 0x4;
constexpr DWORD COINST_STATUS_POST_UNINSTALL = 0x8;
constexpr DWORD COINST_STATUS_PRE_UPGRADE = 0x10;
constexpr DWORD COINST_STATUS_POST_UPGRADE = 0x20;
constexpr DWORD COINST_STATUS_NONE = 0;

// ---- Setup statuses of a device record that have a moment (the install engine sets them) ----
constexpr DWORD SETUP_STATUS_UPGRADE_PENDING = 1;   // present, an earlier driver installed
constexpr DWORD SETUP_STATUS_UPGRADED = 2;
constexpr DWORD SETUP_STATUS_INSTALL_PENDING = 4;   // present, no such driver
constexpr DWORD SETUP_STATUS_INSTALLED = 5;
// UNINSTALL_STATUS_INSTALLED (foundation/setup/DeviceRecords.h): found for an uninstall.

// ---- Directive keys of an install section ----
#define DIRECTIVE_KEY_COPY_WILD_FILES "CopyWildFiles"
#define DIRECTIVE_KEY_DEL_WILD_FILES "DelWildFiles"
#define DIRECTIVE_KEY_COPY_ALL_USERS_FILES "CopyAllUsersFiles"
#define DIRECTIVE_KEY_DEL_ALL_USERS_FILES "DelAllUsersFiles"
#define DIRECTIVE_KEY_PRE_COPY_FILES "PreCopyFiles"

// Fields of a directive line (1 the first value).
constexpr DWORD DIRECTIVE_FIELD_SOURCE = 1;
constexpr DWORD DIRECTIVE_FIELD_DESTINATION = 2;
constexpr DWORD DIRECTIVE_FIELD_FLAGS = 3;
constexpr DWORD DIRECTIVE_FIELD_COUNT = 3;

// ---- Registry steps ----
#define HARDWARE_ID_VALUE_NAME "HardwareID"
#define SYSTEM_PROFILE_PATH_TEXT "\\SYSTEM32\\CONFIG\\SYSTEMPROFILE"
#define PARMS_USER_NAME_VALUE "UserName"
// "UserName": REG_SZ of at most this many bytes.
constexpr DWORD PARMS_USER_NAME_SIZE = 260;

// ---- Rollback packages ----
#define ROLLBACK_KEY "Rollback"
#define ROLLBACK_REMOVE_VALUE "0"
#define DRIVER_KEY_INF_PATH "InfPath"
// "InfPath0" to "InfPath9": the INF names of earlier packages.
constexpr int DRIVER_KEY_OLD_INF_PATHS = 10;
#define DIFX_LIBRARY_IN_WINDOWS "\\System32\\difxapi.dll"

// ---- The microphone tray application ----
#define MICPERCH_INI_NAME "MICPERCH.INI"
#define MICPERCH_PROGRAM_64 "MicPerch64.exe"
#define MICPERCH_PROGRAM_32 "MicPerch.exe"
#define MICPERCH_LOG_FILE "C:\\Users\\Public\\MicPerch.log"
#define MICPERCH_SOURCE_FOLDER "\\TELVORIC\\Install\\Audio\\MicPerch\\MicPerch\\"
#define MICPERCH_SYSTEM_FOLDER "\\SYSTEM32\\"
#define MICPERCH_TASK_TOOL "schtasks.exe"
#define MICPERCH_TASK_ARGUMENTS "/Run /TN \\Microsoft\\Windows\\Telvoric\\MicPerch"
#define CURRENT_VERSION_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define PROGRAM_FILES_DIR_VALUE "ProgramFilesDir"
// Before the tray application is replaced, the install lets the device settle.
constexpr DWORD MICPERCH_SETTLE_MS = 5000;
// The task start is waited for at most this long.
constexpr DWORD MICPERCH_TASK_WAIT_MS = 120000;

// ---- The maker's folder under the public documents ----
#define PUBLIC_DOCUMENTS_MAKER_FOLDER "\\Telvoric"
