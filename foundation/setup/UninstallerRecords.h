// The records an install leaves for a later uninstall or reinstall, named once for both engines:
// the Add/Remove entries (own, INF and pre-install entries), the values under the parameter key
// (szParmsRegKey), the device-cabinet record, the program copy's folder and the switches the
// stored uninstall commands carry. Their registry views are in foundation/registry/RegistryViews.h
// (GetAddRemoveEntriesView, GetSavedInstallRecordView; the device-cabinet record lies in the 64-bit
// view on 64-bit Windows, where the uninstall's record removal reads it).
#pragma once

#include <windows.h>

// ---- Add/Remove entries: keys below this root; an own entry is named by the device's csDeviceID ----
#define UNINSTALL_ENTRIES_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define ENTRY_DISPLAY_NAME "DisplayName"                     // REG_SZ
#define ENTRY_DISPLAY_VERSION "DisplayVersion"               // REG_SZ "%d.%d.%d.%d"
#define ENTRY_VERSION_MAJOR "VersionMajor"                   // REG_SZ "1" (a string, as shipped)
#define ENTRY_VERSION_MINOR "VersionMinor"                   // REG_SZ "0"
#define ENTRY_PUBLISHER "Publisher"                          // REG_SZ
#define ENTRY_UNINSTALL_STRING "UninstallString"             // REG_SZ: the quoted program and switches
#define ENTRY_DISPLAY_ICON "DisplayIcon"                     // REG_SZ: the program copy
#define ENTRY_EXT_SVC_CONFIG "ZbYORExtSvcConfig"             // REG_DWORD, only when not 0
#define ENTRY_INSTALL_DEVICE_ID "InstallDeviceId"            // REG_SZ: "<bus>\<id>," per device
#define ENTRY_PREINSTALL_DEVICE_ID "PreinstallDeviceId"      // REG_SZ: "<bus>\<id>," per device
#define ENTRY_FORCED_FRIENDLY_NAME "ForcedUninstallFriendlyName"  // REG_SZ: the "FNAME" value
// An entry's device lists and the "-I" switch separate devices with this.
#define DEVICE_LIST_SEPARATOR ','
// The publisher of own entries.
#define ENTRY_PUBLISHER_NAME "Haldimere Incorporated"
#define ENTRY_VERSION_MAJOR_TEXT "1"
#define ENTRY_VERSION_MINOR_TEXT "0"

// ---- Values under the parameter key (szParmsRegKey), all REG_SZ ----
#define SAVED_INSTALL_PATH_VALUE "InstallPath"          // the saved setup-folder copy
#define SAVED_UNINSTALL_PATH_VALUE "UninstallPath"      // the uninstaller, a plain path
#define SAVED_UNINSTALL_CMDLINE_VALUE "UninstallCmdline" // its arguments (may be empty)
#define SAVED_IS_FLAG_VALUE "ISFlag"                    // "1": an InstallShield-mode pre-install
#define SAVED_IS_FLAG_TEXT "1"
#define SAVED_REG_PATH_UNINSTALLER_VALUE "RegPathUninstaller"  // the entry an IS pre-install left out
#define SAVED_OEM_FILE_VALUE "OEMFile"                  // the last INF copy in the INF folder
#define SAVED_ORIGINAL_PATH_VALUE "OriginalPath"
#define SAVED_ORIGINAL_CMDLINE_VALUE "OriginalCmdLine"

// ---- The device-cabinet record: the folder the last device cabinet was extracted into ----
#define DEVICE_CAB_INFO_KEY "SOFTWARE\\YOR\\INSTALL_INFO"
#define DEVICE_CAB_FILE_PATH_VALUE "DeviceCabFilePath"

// ---- Folders below the maker's Program Files folder ----
// The maker's folder when [FileCfg] names none.
#define MAKER_PROGRAM_FOLDER "Telvoric"
// A device's saved copy: "<maker>\<csDeviceID>\REINSTALL".
#define SAVED_REINSTALL_FOLDER "REINSTALL"
// A saved copy without an installed device: "<maker>\MUP<seconds hex><milliseconds hex>".
#define SAVED_MUP_FOLDER_PREFIX "MUP"
// The copy of this program an InstallShield-mode install leaves beside the INF's uninstaller.
#define IS_UNINSTALLER_COPY_NAME "DUZOR.EXE"

// ---- Switches of the stored uninstall commands ----
#define UNINSTALL_SWITCH_U " -U"
#define UNINSTALL_SWITCH_NRU " -NRU"
#define UNINSTALL_SWITCHES_MUP " -MUP -1 -I"
#define UNINSTALL_SWITCHES_PLAIN " -G -1 -I"
#define UNINSTALL_SWITCH_EREINSTALLUI " -EREINSTALLUI"
#define UNINSTALL_SWITCH_OI " -OI="
#define UNINSTALL_SWITCH_NAPP_MODE " -NAPP_MODE"
#define UNINSTALL_SWITCH_YORNAME "YORNAME"
// The "-I" identifiers of pre-install entries (normal and forced pre-install).
#define PREINSTALL_ID_NORMAL "NORMALPREINSTALL"
#define PREINSTALL_ID_FORCED "FORCEPREINSTALL"
// The uninstall before an install when no saved command exists: "-S -2 -U -I<id>,...".
#define UNINSTALL_DEVICE_ARGS_PREFIX "-U -I"
// What an alternate or other uninstaller is started with in front of its own arguments.
#define UNINSTALL_SILENT_PREFIX "-S "
