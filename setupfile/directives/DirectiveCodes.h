// The names and numbers of the INF install, DLL registration, firmware and default-endpoint
// directives of a setup INI file, named once: their keys, the records the INF install leaves for
// the uninstall engine, and the waits.
#pragma once

#include <windows.h>

// Directive keys of an install section, and the sections they fall back to.
#define DIRECTIVE_KEY_INSTALL_INF "InstallInf"
#define DIRECTIVE_KEY_REGISTER_DLLS "RegisterDLLs"
#define DIRECTIVE_KEY_UNREGISTER_DLLS "UnregisterDlls"
#define DIRECTIVE_KEY_UPGRADE_FW "UpgradeFW"
#define DIRECTIVE_KEY_AUDIO_ENDPOINT_CFG "AudioEndpointCfg"
#define DIRECTIVE_KEY_SET_DEFAULT_ENDPOINT "SetDefaultEndpoint"
// The install section chosen when no models line names the device.
#define DIRECTIVE_DEFAULT_INSTALL_SECTION "TASKS"

// Where a directive looks when the install section has no line with its key.
enum DIRECTIVE_FALLBACK : DWORD {
    DIRECTIVE_FALLBACK_NONE = 0,       // nowhere
    DIRECTIVE_FALLBACK_TASKS_ONLY = 1, // for "TASKS" only: the section named like the key
    DIRECTIVE_FALLBACK_FULL = 2,       // "<section>.<key>" when it has such a line (not for
                                       // "TASKS"), else the section named like the key
};

// KINIFile::InstallINFRegisterDLLsSection's flags.
constexpr DWORD REGISTER_DLLS_REGISTER = 0x1;
constexpr DWORD REGISTER_DLLS_UNREGISTER = 0x2;
// The registration trace of a DLL: this key followed by the DLL's file name, value "AppID".
#define REGISTER_DLLS_APPID_KEY "SOFTWARE\\Classes\\AppID\\"
#define REGISTER_DLLS_APPID_VALUE "AppID"
constexpr DWORD REGISTER_DLLS_APPID_SIZE = 260;
// The second registration: the system's tool of the program's own bitness, hidden, waited for.
#define REGISTER_DLLS_TOOL "regsvr32.exe"
constexpr DWORD REGISTER_DLLS_LAUNCH_FLAGS = 0x100;
constexpr DWORD REGISTER_DLLS_TIMEOUT_MS = 240000;

// The records of the INF install directive, read back by the uninstall engine. Both keys are in
// the registry's 32-bit view on 64-bit Windows, whatever the program's bitness
// (GetInstallInfRecordView, RegistryViews.h).
#define INSTALL_INF_RECORD_KEY "SOFTWARE\\Telvoric\\InstallInf"
#define INSTALL_INF_OEM_PARENT_KEY "SOFTWARE\\Telvoric\\VRDQ"
#define INSTALL_INF_OEM_RECORD_KEY "SOFTWARE\\Telvoric\\VRDQ\\InstallInf"
// The record numbers: device-class INFs count from 1, all others from this offset on.
constexpr DWORD INSTALL_INF_OTHER_CLASS_OFFSET = 100;
// The classes installed in the first pass.
#define INSTALL_INF_CLASS_SYSTEM "SYSTEM"
#define INSTALL_INF_CLASS_MEDIA "MEDIA"
#define INSTALL_INF_CLASS_EXTENSION "EXTENSION"
// The bus filter the directive hands the install engine.
#define INSTALL_INF_BUS_FILTER "ALL"
// The OEM INF copies Windows makes, below the Windows folder.
#define INSTALL_INF_OEM_PATTERN "\\INF\\OEM*.INF"

// The pending-install wait before each INF install: a first question, then up to this many polls
// this far apart, then the hard wait by class.
constexpr DWORD PENDING_INSTALL_POLLS = 20;
constexpr DWORD PENDING_INSTALL_POLL_MS = 500;
constexpr DWORD PENDING_INSTALL_HARD_WAIT_SHORT_MS = 500;  // "MEDIA" and "EXTENSION"
constexpr DWORD PENDING_INSTALL_HARD_WAIT_LONG_MS = 2000;  // any other class
