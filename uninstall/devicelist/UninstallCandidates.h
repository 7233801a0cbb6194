// The uninstall candidates: a hardware ID paired with the INF that lists it, the order in which its
// entry is removed and how it was found; the codes and limits of their collection, named once.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"

#include <windows.h>

// dwUninstallFlags of a candidate (and of the device record made from it).
constexpr DWORD UNINSTALL_FLAGS_FROM_INF_NAME = 0x1;      // found through an "OI" INF name
constexpr DWORD UNINSTALL_FLAGS_FROM_DRIVER_STORE = 0x2;  // its store copy's device is present
constexpr DWORD UNINSTALL_FLAGS_PACKAGE_ONLY = 0x4;       // the package alone, no device
constexpr DWORD UNINSTALL_FLAGS_STORE_DEVICE = UNINSTALL_FLAGS_FROM_INF_NAME | UNINSTALL_FLAGS_FROM_DRIVER_STORE;
constexpr DWORD UNINSTALL_FLAGS_STORE_PACKAGE = UNINSTALL_FLAGS_FROM_INF_NAME | UNINSTALL_FLAGS_PACKAGE_ONLY;

// The device ID of a package-only candidate: it names no device (no backslash, no bus).
#define UNINSTALL_PACKAGE_ONLY_ID "UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED"

// dwOrder: larger orders are removed first. "OI" names count 1, 2, ... from the last one named.
constexpr LONG UNINSTALL_ORDER_DEVICE = 100;
constexpr LONG UNINSTALL_ORDER_EXTENSION = 1000;
constexpr LONG UNINSTALL_ORDER_EXTENSION_COMPONENTS = 10000;

// The "I" and "B" value of an uninstall command line without the switch. As a bus filter it
// passes every bus; as a device ID it names no device.
#define UNINSTALL_ALL "ALL"
// The class filter of the device-ID finder that admits every INF.
#define UNINSTALL_ANY_CLASS "NULL"

// Bounds of one collection: its candidates (the elements of "I" and "OI" are bounded in
// foundation/setup/SwitchListElements.h). The INF reader bounds the model IDs of one INF itself.
constexpr int UNINSTALL_MAX_CANDIDATES = 1500;

// The class of an extension INF, and the class besides "System" (SWDEVICE_CLASS_NAME) of the INFs
// that install its software components.
#define UNINSTALL_CLASS_EXTENSION "EXTENSION"
#define UNINSTALL_CLASS_SOFTWARE_COMPONENT "SOFTWARECOMPONENT"

// The INFs an uninstall searches in the Windows folder's INF folder (SETUPFILES_INF_FOLDER) and
// the program folder: the OEM copies, and every INF.
#define UNINSTALL_OEM_INF_PATTERN "OEM*.INF"
#define UNINSTALL_ALL_INF_PATTERN "*.INF"

// The value of an INF's Add/Remove entry that names the device an uninstall removes by force. The
// entry's key, "UninstallString" and ".EXE" are the uninstall records' (UninstallRecordCodes.h).
#define UNINSTALL_FORCED_FRIENDLY_NAME_VALUE "ForcedUninstallFriendlyName"

// One uninstall candidate.
struct _DEVICE_INSTALL_HISTORY_DATA {
    CString csDeviceID;  // a model hardware ID, or UNINSTALL_PACKAGE_ONLY_ID
    CString csINFName;   // full path of the INF that lists it, upper case
    DWORD dwOrder = 0;
    DWORD dwUninstallFlags = 0;
};

typedef CList<_DEVICE_INSTALL_HISTORY_DATA> DEVICE_INSTALL_HISTORY_LIST;

// A hardware ID of a driver-store copy whose device is present, with the copy's class.
struct _DEVICE_DRVSTORE_DATA {
    CString csDeviceID;
    CString csClassType;
};
