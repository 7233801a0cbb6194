// The bits of an application line's launch-flag word that the engine's starter and the launcher of
// the install-app sections read (the process launcher's bits are in
// foundation/launch/SpawnAppCodes.h), and the texts, names and limits they use.
#pragma once

#include <windows.h>

constexpr DWORD APP_LAUNCH_NO_WAIT = 0x4;                 // do not wait for the program
constexpr DWORD APP_LAUNCH_AS_WRITTEN = 0x20;             // the program text is the whole command, kept as written
constexpr DWORD APP_LAUNCH_HIDDEN = 0x100;                // start the program with its window hidden
constexpr DWORD APP_LAUNCH_ADD_DEVICE_ID = 0x800;         // append the device's matching ID to the arguments
constexpr DWORD APP_LAUNCH_MSI = 0x1000;                  // an MSI package run through msiexec.exe
constexpr DWORD APP_LAUNCH_NEEDS_HD_AUDIO = 0x8000;       // start only while the maker's HD-audio device runs
constexpr DWORD APP_LAUNCH_ASYNC_INSTALL = 0x2000000;     // asynchronous install: not waited for
constexpr DWORD APP_LAUNCH_FOREIGN_PROGRAM = 0x10000000;  // not this product's own program

// ---- Bits the launcher of the install-app sections reads ----
constexpr DWORD APP_LAUNCH_ADD_REMOVE_INFO = 0x1;         // fields 4 and 5 describe the Add/Remove entry
constexpr DWORD APP_LAUNCH_WAIT_HD_AUDIO = 0x8;           // wait for the maker's HD-audio device first
constexpr DWORD APP_LAUNCH_SECOND_PASS = 0x40;            // the line belongs to the second application pass
constexpr DWORD APP_LAUNCH_AS_USER_A = 0x400;             // started as the logged-on user: deferred while
constexpr DWORD APP_LAUNCH_AS_USER_B = 0x2000;            //   a device install of this program runs
constexpr DWORD APP_LAUNCH_RUN_ONCE = 0x4000;             // started at the next log-on instead of now
constexpr DWORD APP_LAUNCH_WAIT_USB_AUDIO = 0x10000;      // wait for the maker's USB audio device first
constexpr DWORD APP_LAUNCH_AS_DESKTOP_USER = 0x20000;     // started as the desktop user: deferred likewise
constexpr DWORD APP_LAUNCH_ON_REBOOT = 0x40000;           // started at the next restart: no follow-up
constexpr DWORD APP_LAUNCH_DEFER_FROM_COINSTALLER = 0x80000; // deferred in a run the co-installer started
constexpr DWORD APP_LAUNCH_REMOVE_PRODUCT_FIRST = 0x100000;  // remove the product of field 10 first
constexpr DWORD CHECK_EXE_BEFORE_INSTALL = 0x200000;      // not started while its process runs
constexpr DWORD INSTALL_APP_DISABLE_ON_NETWORK_DISABLED = APP_LAUNCH_FOREIGN_PROGRAM;
constexpr DWORD APP_LAUNCH_NOT_OWN7_PROGRAM = 0x40000000; // not this product's version-7 program
constexpr DWORD INSTALL_APP_DISABLE_ON_NETWORK_INTRANET_ONLY_ENABLED = APP_LAUNCH_NOT_OWN7_PROGRAM;
constexpr DWORD INSTALL_APP_DISABLE_ON_NETWORK_INTERNET_ENABLED = 0x80000000;

// Pass-mode bits of the launcher: the uninstall pass, a pass that never defers for the
// co-installer, and the second application pass (APP_LAUNCH_SECOND_PASS).
constexpr DWORD APP_PASS_UNINSTALL = 0x80000000;
constexpr DWORD APP_PASS_NO_COINSTALLER_DEFER = 0x20000000;

// The launcher's result: a started program of this product asked to abort the setup.
constexpr DWORD APP_LAUNCH_ABORT = 0x20;
// The abort word of the setup parameters: set to this by the launcher, set to the pre-install
// value by the install engine before its workaround pass.
constexpr DWORD APP_INSTALL_STATE_ABORT = 1;
constexpr DWORD APP_INSTALL_STATE_PREINSTALL = 2;

// The keys of application lines and the install-app section's name.
#define INSTALL_APP_KEY "InstallApp"
#define PRE_INSTALL_APP_KEY "PreInstallApp"
#define UNINSTALL_APP_KEY "UninstallApp"

// Fields of an application line.
enum : DWORD {
    APP_FIELD_TYPE = 0,
    APP_FIELD_COMMAND = 1,
    APP_FIELD_ARGUMENTS = 2,
    APP_FIELD_FLAGS = 3,
    APP_FIELD_UNINSTALL_DISPLAY_NAME = 4,
    APP_FIELD_UNINSTALL_ARGS = 5,
    APP_FIELD_CHECK_EXE = 6,
    APP_FIELD_START_TIMEOUT = 7,
    APP_FIELD_DEVICE_WAIT = 8,
    APP_FIELD_ICON = 8,
    APP_FIELD_PAUSE = 9,
    APP_FIELD_REMOVE_PRODUCT = 10,
    APP_FIELD_CABINET = 11,
    APP_FIELD_COUNT = 12,
};

// The launcher's waits: the start time-out (longer where Device Guard slows starts), the device
// wait, and the polls for a CHECK_EXE process.
constexpr DWORD APP_START_TIMEOUT_MS = 240000;
constexpr DWORD APP_START_TIMEOUT_DEVICE_GUARD_MS = 900000;
constexpr DWORD APP_START_TIMEOUT_DEVICE_GUARD_FACTOR = 4;
constexpr DWORD APP_DEVICE_WAIT_MS = 10000;
constexpr DWORD APP_CHECK_EXE_POLL_MS = 500;
constexpr int APP_CHECK_EXE_POLLS = 30;
// The pause before the audio service is started after a line that asked for it.
constexpr DWORD APP_SERVICE_START_PAUSE_MS = 1000;

// What the launcher adds to this product's programs.
#define APP_ARG_LOG_COMMON " -L2"
#define APP_ARG_LOG_COMMON_DETAIL " -L2=detail"
#define APP_ARG_FNAME " -FNAME="
#define APP_ARG_CBIS " -CBIS"
#define APP_ARG_NO_REBOOT " -NR"
#define APP_ARG_PREINSTALL " -ZPREINSTALL"
#define APP_ARG_DQVAUDIOSVC " -DQVAUDIOSVC"

// The named objects whose existence the launcher tests.
#define APP_DQVAUDIOSVC_MUTEX "Global\\YOR_DQVAUDIOSVC"
#define APP_DEVICE_INSTALL_MUTEX "Global\\DEVICE_INSTALL_FROM_YOR"

// MSI lines run the system's installer on the package.
#define APP_MSI_TOOL "msiexec.exe"
#define APP_MSI_INSTALL_SWITCH " /i "
#define APP_MSI_UNINSTALL_SWITCH "/X"
// Where installed products are looked for (flag APP_LAUNCH_REMOVE_PRODUCT_FIRST).
#define APP_UNINSTALL_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define APP_UNINSTALL_ROOT_WOW "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
constexpr DWORD APP_DISPLAY_NAME_SIZE = 1300;
// The extraction folders of cabinet lines, in the Windows temporary folder.
#define APP_CABINET_FOLDER_PREFIX "SetupCab"

// What the arguments of a line are tested for after its start (upper case).
#define APP_ARG_MARK_UWP_PROVISIONED "ADD-PROVISIONEDAPPXPACKAGE"
#define APP_ARG_MARK_UWP "ADD-APPXPACKAGE"
#define APP_ARG_MARK_START_AUDIO_SERVICE "START ZUVEDEVAR"
#define APP_ARG_MARK_CREATE_TASK "/CREATE /XML"
#define APP_ARG_MARK_SERVICE "/SERVICE"
#define APP_PROGRAM_MARK_AUDIO_SERVICE "ZUVEDEVAR"
// The services a line's follow-up starts.
#define APP_AUDIO_SERVICE "ZuVedeVar"
#define APP_AUDIO_SERVICE_2 "RuDazOvu"

// The progress icon of a line without an icon of its own.
#define APP_DEFAULT_ICON "KED"

// The switch that carries the device's matching ID to this product's own programs.
#define APP_LAUNCH_DEVICE_ID_SWITCH " -PNPID_FROM_RQI="
// The driver-key value that holds it, and how many bytes of it are read.
#define APP_LAUNCH_DEVICE_ID_VALUE "MatchingDeviceId"
constexpr DWORD APP_LAUNCH_DEVICE_ID_SIZE = 260;

// Search the native Framework folder ("Framework64") on 64-bit Windows.
constexpr DWORD APP_LAUNCH_NATIVE_FRAMEWORK = 0x400000;
// The command placeholders: the newest Framework folder, and the newest one that holds the tool.
#define NGEN_PLACEHOLDER_NEWEST "+20000+"
#define NGEN_PLACEHOLDER_WITH_TOOL "+20001+"
// The tool of a command that names none.
#define NGEN_DEFAULT_TOOL "NGEN.EXE"

// The start at the next log-on: the copy's folder (in the Windows temporary folder) and file, the
// record's key and identifier prefix, and the switch that makes the copy replay the record.
#define RUN_ONCE_FOLDER_PREFIX "SetupRO"
#define RUN_ONCE_COPY_NAME "YOR.EXE"
#define RUN_ONCE_RECORD_KEY "SOFTWARE\\YORRO"
#define RUN_ONCE_ID_PREFIX "YORRO"
#define RUN_ONCE_SWITCH "-DO_RUN_ONCE"

// The deferred starts: one group of five values per start, numbered from 1.
#define DEFER_START_KEY "Software\\Telvoric\\DeferStartAnApp"
#define DEFER_START_PROGRAM "ExeArgInfo_"
#define DEFER_START_FLAGS "FlagsInfo_"
#define DEFER_START_DISPLAY_NAME "UninstallInfo4_"
#define DEFER_START_UNINSTALL_ARGS "UninstallInfo5_"
#define DEFER_START_DRIVER_PATH "UninstallInfo6_"
// A pending start is never overwritten: past this many groups the writer gives up.
constexpr DWORD DEFER_START_MAX_SLOTS = 10000;

// ---- The replay of the deferred starts ----
// The line's deferral for the co-installer: a replayed start is never deferred again.
constexpr DWORD APP_LAUNCH_DEFER_FOR_COINSTALLER = 0x80000;
// How long a replayed start may take, for the starts that are waited for.
constexpr DWORD DEFER_START_TIMEOUT_MS = 240000;
