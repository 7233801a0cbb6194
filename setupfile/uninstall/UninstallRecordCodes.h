// The uninstall records of the setup-file engine: the record the uninstall engine hands to the
// replay, the replay's flag and result bits, and the names the records and the applications'
// Add/Remove entries are kept under.
#pragma once

#include <windows.h>

// What the uninstall engine hands to KINIFile::UninstallINIFiles.
struct UNINSTALL_INI_DATA {
    DWORD bSelfCopied;                  // out: a replayed section copies the running program
    char szSelfPath[MAX_PATH];          // out: the running program's path then
    char szSectionTag[MAX_PATH];        // in: the tag each file's install section is chosen by
    char szUninstallINIFolder[MAX_PATH]; // in: the folder of the uninstall INI files
};

// Flag bits the replay reads.
constexpr DWORD UNINSTALL_REPLAY_REPORT_SELF_COPY = 0x4000000;
constexpr DWORD UNINSTALL_REPLAY_SKIP_APPS = 0x80000;
// What the uninstall engine passes: its main sequence and unplugged devices, its application
// uninstall.
constexpr DWORD UNINSTALL_REPLAY_MAIN = 0x2000000;
constexpr DWORD UNINSTALL_REPLAY_APPS_ONLY = 0x4080000;

// Result bits of the replay (besides the files' own flag words).
constexpr DWORD UNINSTALL_RESULT_SECTION_RAN = 0x8000000;
constexpr DWORD UNINSTALL_RESULT_SHORTCUT_REMOVED = 0x80;
constexpr DWORD UNINSTALL_RESULT_CAB_RESTART = 0x10000000;
constexpr DWORD UNINSTALL_RESULT_APP_HAD_NAME = 0x800000;

// The section processing options of the replay, and the application pass of its first pass.
constexpr DWORD UNINSTALL_REPLAY_PROCESS_OPTIONS = 0xA00;
constexpr DWORD UNINSTALL_REPLAY_APP_PASS = 0x80000000;
// The DLL directive's unregister mode.
constexpr DWORD REGISTER_DLLS_UNREGISTER_MODE = 2;
// The speed-installation query's argument.
constexpr DWORD UNINSTALL_SPEED_INSTALL_QUERY = 2;

// The uninstall-INI folder when none has been found yet, and the folder of an application install
// run, which keeps no records.
#define UNINSTALLER_PATH_NONE "NO_PATH"
#define UNINSTALL_NO_RECORD_FOLDER "\\TLVRAPP\\"
// The maker's folder under Program Files when the run has no parameters.
#define UNINSTALL_DEFAULT_MAKER_FOLDER "Telvoric"
#define UNINSTALL_PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define UNINSTALL_PROGRAM_FILES_VALUE "ProgramFilesDir"

// ---- Add/Remove entries of applications ----
// The two Uninstall roots are APPSYNC_UNINSTALL_ROOT and APPSYNC_UNINSTALL_ROOT_WOW64
// (foundation/helpersvc/HelperServiceCodes.h).
// What marks an HKLM AddReg line as an application's uninstall command.
#define UNINSTALL_ROOT_TEXT_UPPER "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL"
#define UNINSTALL_VALUE_STRING "UninstallString"
#define UNINSTALL_VALUE_DISPLAY_NAME "DisplayName"
#define UNINSTALL_VALUE_DEVICE "CorrespondingDevice"
#define UNINSTALL_VALUE_PROCESS "ProcessName"
#define UNINSTALL_VALUE_PRODUCT_GUID "ProductGuid"
#define UNINSTALL_VALUE_MSI_TAG "MSIAppModeTagID"
#define UNINSTALL_VALUE_ESTIMATED_SIZE "EstimatedSize"
// The binding of an engine without a device; such entries go with any device's replay.
#define UNINSTALL_ANY_DEVICE "MYDEFAULT"
// An uninstall command run by the system's INF installer is never bound.
#define UNINSTALL_INF_COMMAND_TEXT ".INF"
// Where a program ends in an uninstall command: plain, and as the end of a quoted path.
#define UNINSTALL_EXE_TEXT ".EXE"
// The read limits of an entry's values (bytes).
constexpr DWORD UNINSTALL_DISPLAY_NAME_SIZE = 260;
constexpr DWORD UNINSTALL_DEVICE_SIZE = 520;
constexpr DWORD UNINSTALL_STRING_SIZE = 1024;
constexpr DWORD UNINSTALL_TAG_SIZE = 260;

// Binding: keep the entry visible (and its MSI product unbound).
constexpr DWORD UNINSTALL_BIND_KEEP_VISIBLE = 0x2;
#define UNINSTALL_PRODUCTS_KEY "Installer\\Products"
#define UNINSTALL_PRODUCT_NAME "ProductName"
#define UNINSTALL_PRODUCT_TRANSFORMS "Transforms"
#define UNINSTALL_RUNONCE_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
#define UNINSTALL_RUNONCE_SETUP_TEXT "\\SETUP.EXE"

// The launch flags of an uninstall command, and the bits added by the kind of program.
constexpr DWORD UNINSTALL_LAUNCH_FLAGS = 0x0C000800;
constexpr DWORD UNINSTALL_MSI_LAUNCH_FLAGS = 0x0C000000;
constexpr DWORD UNINSTALL_LAUNCH_FOREIGN = 0x10000000;
constexpr DWORD UNINSTALL_LAUNCH_NOT_GENERATION_7 = 0x40000000;
constexpr DWORD UNINSTALL_LAUNCH_ASYNC = 0x2000000;
constexpr DWORD UNINSTALL_TIMEOUT_MS = 240000;
// The exit codes of a waited uninstaller that count as done (success, restart needed, restart started).
constexpr DWORD UNINSTALL_EXIT_RESTART_REQUIRED = 3010;
constexpr DWORD UNINSTALL_EXIT_RESTART_INITIATED = 1641;
// The switches a product program of generation 7 gets, and its log switches.
#define UNINSTALL_SILENT_SWITCH " -S"
#define UNINSTALL_LOG_SWITCH " -L2"
#define UNINSTALL_DETAIL_LOG_SWITCH " -L2=detail"
// The pauses around the monitor's wait for asynchronous uninstallers.
constexpr DWORD UNINSTALL_APPS_FIRST_PAUSE_MS = 1000;
constexpr DWORD UNINSTALL_APPS_LAST_PAUSE_MS = 7000;

// The switch removed from bound uninstall commands.
#define UNINSTALL_RUNFROMTEMP_TEXT "-RUNFROMTEMP"
