// The fixed texts, sizes and limits of the device node (CDevNode), named once.
#pragma once

#include <windows.h>

// Text properties, driver-key texts and IDs are read into buffers of this size, always
// terminated; an ID of DEVNODE_ID_MAX_CHARS characters or more is skipped.
constexpr DWORD DEVNODE_TEXT_SIZE = 260;
constexpr DWORD DEVNODE_ID_SIZE = 260;
constexpr DWORD DEVNODE_ID_MAX_CHARS = DEVNODE_ID_SIZE - 1;
// Spare zero bytes after a multi-string property, so that its last item always ends.
constexpr DWORD DEVNODE_MULTISZ_SLACK = 5;
// Sub-key names of the driver key are read into this many bytes.
constexpr DWORD DEVNODE_KEY_NAME_SIZE = 520;
// A device walk ends at ERROR_NO_MORE_ITEMS, or after this many elements in a row that could not
// be enumerated (a library function missing, a list that went bad).
constexpr DWORD DEVNODE_MAX_ENUM_FAILURES = 64;
// The pause between disabling and enabling a device again.
constexpr DWORD DEVNODE_RESET_PAUSE_MS = 1000;

// The search's bus filter consults the enumerator hook for IDs holding one of these.
#define DEVNODE_BUS_PCI "PCI"
#define DEVNODE_BUS_USB "USB"
// A revision part of a hardware ID or an instance ID.
#define DEVNODE_REV_MARK "&REV"
#define DEVNODE_INSTANCE_REV_MARK "&REV_"
#define DEVNODE_TLVR_REV_MARK "REV_"
// The setup class of a device without a driver, and the manufacturer of inbox drivers.
#define DEVNODE_UNKNOWN_CLASS "UNKNOWN"
#define DEVNODE_INBOX_MFG "Microsoft"

// The maker's HD Audio devices: an ID on either bus with the maker's PCI vendor ID.
#define DEVNODE_HDAUDIO_BUS "HDAUDIO"
#define DEVNODE_INTELAUDIO_BUS "INTELAUDIO"
#define DEVNODE_TLVR_VENDOR "VEN_7E2D"

// Driver-key values the device's INF writes.
#define DEVNODE_DRIVER_VERSION_VALUE "DriverVersion"
#define DEVNODE_COMPANY_VALUE "CompanyName"
#define DEVNODE_PRODUCT_VALUE "ProductName"

// The co-installer's per-product flags: HKLM "SOFTWARE\<company>\<product>" "RQIFlags", read in the
// program's own view (GetProgramOwnView), where the 32-bit program reads it.
#define DEVNODE_RQI_KEY_ROOT "SOFTWARE\\"
#define DEVNODE_RQI_FLAGS_VALUE "RQIFlags"
// RQIFlags: delete the log files on uninstall.
constexpr DWORD RQI_FLAG_DELETE_LOG_FILES = 0x100;

// The maker's packaged control application: its package folders under the native Program Files
// folder, the program and model file each holds, and the per-user registration of a package.
#define DEVNODE_PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define DEVNODE_PROGRAM_FILES_VALUE "ProgramFilesDir"
#define DEVNODE_WINDOWSAPPS_FOLDER "\\WindowsApps"
#define DEVNODE_DCH_PROGRAM "\\QvYORExe.exe"
#define DEVNODE_DCH_MODELS_FILE "\\QvYORLib.ini"
#define DEVNODE_DCH_PACKAGE_KEY "Software\\Classes\\ActivatableClasses\\Package\\"
