// The names the uninstall run and its removal primitives use: keys and values of the records an
// install left, the pre-install launcher, the companion service, progress values and log texts
// other programs read. Each is named here once.
#pragma once

#include "foundation/services/ExtensionService.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/setup/UninstallerRecords.h"

#include <windows.h>

// ---- Names by which a program file is an uninstaller copy that deletes itself at exit ----
constexpr const char* SELF_DELETE_PROGRAM_NAMES[] = {"DUZOR.EXE", "VUDEV.EXE"};

// ---- The setup programs other registered uninstallers run: "SETUP.EXE", "SETUP64.EXE" ----
constexpr const char* OTHER_UNINSTALLER_PROGRAM_NAMES[] = {"SETUP.EXE", "SETUP64.EXE"};

// ---- The pre-install launcher and its Run value ----
#define PREINSTALL_LAUNCHER_NAME "YORMini.exe"
#define RUN_KEY_PATH "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
#define PREINSTALL_RUN_VALUE_FORMAT "PreInstall%s"
#define PREINSTALL_RUN_VALUE_ID "DURIRIVID32"

// ---- The co-installer's shared-file record: one value per tracked path ----
#define SHARED_FILES_KEY "Software\\Telvoric\\FileSharing"

// ---- Services a device's co-installer recorded: SOFTWARE\<company>\<product>\... ----
#define RECORDED_SERVICES_SUBKEY "ZpmServices"
#define RECORDED_SERVICES_SUBKEY_OLD "Services"
#define RECORDED_SERVICE_SKIPPED "MDMXSDK"

// ---- Setup INI sections ----
#define UNINSTALL_SECTION_TAG "TASKS"
#define STOPAPP_UNINSTALL_SECTION "STOPAPP.UNINSTALL"

// ---- Folders the run makes below the Windows temporary folder (fresh names per call) ----
#define SAVED_INF_FOLDER_STEM "Temp"
#define SAVE_MODE_FOLDER_STEM "PREV"

// ---- Device registry ----
#define ENUM_KEY_PREFIX "SYSTEM\\CurrentControlSet\\Enum\\"
#define CLASS_KEY_PREFIX "SYSTEM\\CurrentControlSet\\Control\\Class\\"
#define DEVICE_DRIVER_VALUE "Driver"
// The interface part of a composite USB device's ID.
#define COMPOSITE_INTERFACE_MARK "&MI_"

// ---- The own log's end (the application's exit processing writes the same line) ----
#define EXIT_INSTANCE_LINE "CSetupApp::ExitInstance()"

// ---- Service actions the setup INI files declare around an uninstall ----
constexpr DWORD SERVICES_BEFORE_UNINSTALL = 0x20;
constexpr DWORD SERVICES_AFTER_UNINSTALL = 0x40;

// ---- The co-installer flag that keeps an uninstall from asking for a restart ----
constexpr DWORD RQI_FLAG_NO_UNINSTALL_REBOOT = 0x400;

// ---- Result bits of the setup INI files' uninstall pass, and the run bits they become ----
constexpr DWORD INI_UNINSTALL_CLOSE_ARP = 0x800000;
constexpr DWORD INI_UNINSTALL_DRH = 0x200;
constexpr DWORD INI_UNINSTALL_ASSOC_CHANGED = 0x80;
constexpr DWORD INI_UNINSTALL_REFRESH_PANEL = 0x100;
struct INI_RESULT_BIT_MAP {
    DWORD dwIniBit;
    ULONGLONG ullConfigBit;
};
constexpr INI_RESULT_BIT_MAP INI_UNINSTALL_RESULT_BITS[] = {
    {INI_UNINSTALL_CLOSE_ARP, CLOSE_ARP_WINDOW_AT_EXIT},
    {INI_UNINSTALL_DRH, CFG_DRH},
    {INI_UNINSTALL_ASSOC_CHANGED, ENGINE_FLAG_16},
    {INI_UNINSTALL_REFRESH_PANEL, REFRESH_CONTROL_PANEL},
};

// ---- Progress values of the run (stage 0) ----
enum : DWORD {
    UNINSTALL_PROGRESS_REGOPS = 5,
    UNINSTALL_PROGRESS_STARTED = 10,
    UNINSTALL_PROGRESS_SERVICES = 15,
    UNINSTALL_PROGRESS_INI_DONE = 30,
    UNINSTALL_PROGRESS_DEVICE_REMOVED = 50,
    UNINSTALL_PROGRESS_REGISTRY_DONE = 55,
    UNINSTALL_PROGRESS_POST = 60,
    UNINSTALL_PROGRESS_DCH = 65,
    UNINSTALL_PROGRESS_DCH_DONE = 75,
    UNINSTALL_PROGRESS_AFTER_REGOPS = 80,
    UNINSTALL_PROGRESS_RECORDS = 85,
    UNINSTALL_PROGRESS_DONE = 95,
};
