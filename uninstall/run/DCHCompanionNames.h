// The companions of a DCH-style package that its uninstall takes away: services, processes,
// scheduled tasks, system-folder files, the UWP application's records, the separately installed
// driver packages' record and the companion audio application's data files.
#pragma once

#include <windows.h>

constexpr const char* DCH_SERVICES_FIRST[] = {"RuDazOvu", "QvAudioSvc", "ZuVedeVar", "alservice"};
constexpr const char* DCH_PROCESSES[] = {"Eddy.exe", "EddyTray.exe", "Auralith3.exe",
                                         "Auralith.exe", "MicPerch.exe", "MicPerch64.exe"};
#define DCH_TASK_MICPERCH "/delete /tn \\Microsoft\\Windows\\Telvoric\\MicPerch /f"
#define DCH_TASK_FOLDER "/delete /tn \\Microsoft\\Windows\\Telvoric /f"
#define DCH_TASK_AL2 "/delete /tn \\Microsoft\\Windows\\Telvoric\\AL2 /f"
#define DCH_TASK_TOOL "schtasks.exe"
constexpr const char* DCH_MICPERCH_FILES[] = {"MicPerch.xml", "MicPerch.exe", "MicPerch64.xml", "MicPerch64.exe"};
#define DCH_AL_PROCESS "ALSrv.exe"
#define DCH_SERVICE_LAST "QvYORSvc"
constexpr const char* DCH_SERVICE_LAST_FILES[] = {"QvYORSvc64.exe", "QvYORSvc32.exe"};

// The UWP application's file ("AL3" wins over "ALII"), or its package folder found by its program.
#define DCH_APP_KEY "SOFTWARE\\QvYORSvc"
constexpr const char* DCH_APP_PATH_VALUES[] = {"AL3", "ALII"};
#define DCH_WINDOWSAPPS_FOLDER "\\WindowsApps\\"
#define DCH_APP_PROGRAM "QvYORExe.exe"
// The maker's folder below Program Files, whose empty sub-folders go first.
#define DCH_MAKER_FOLDER "\\Telvoric"

// The companion audio application's data files and the folders they lie in.
#define DCH_EDDY_FOLDER "\\Telvoric\\Eddy"
constexpr const char* DCH_EDDY_COMMON_FILES[] = {"\\data.sqlite", "\\MgmtSettings"};
#define DCH_EDDY_PROGRAM_FILES_FILE "\\data.sqlite"

// Every command is waited for this long (the launcher waits twice its argument).
constexpr DWORD DCH_COMMAND_WAIT_MS = 240000;
// Pauses of the removal: after a step that lets the system settle, and before a deleted file is
// looked at again.
constexpr DWORD DCH_SETTLE_MS = 1000;
constexpr DWORD DCH_FILE_RECHECK_MS = 500;
#define DCH_PNPUTIL_DELETE "/f /d "
// Set beside the "VRDQ" record (INSTALL_INF_OEM_PARENT_KEY) while a package it lists stayed after
// pnputil: every later DCH uninstall tries that record again, with or without a device or the UWP
// application, until its packages go or the record is gone.
#define DCH_KEPT_RECORD_VALUE "KeptForRetry"
