// The plain records of the devices a run handles, shared by the device layer and the engines:
// the device record with its driver versions, child and extension slots and status, and the
// record of a software device to create.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// The text form of a driver version: "%d.%d.%d.%d" of four numbers fits in it.
constexpr DWORD DRIVER_VERSION_TEXT_SIZE = 260;

// A driver version: its four numbers in the order they are written (major, minor, build,
// revision), and their text once VersionToString has written it.
struct _DRIVER_VERSION {
    DWORD dwVersion[4] = {0, 0, 0, 0};
    char szVersion[DRIVER_VERSION_TEXT_SIZE] = {};

    // Writes the four numbers into the text as "a.b.c.d" and returns it.
    LPCSTR VersionToString();
};

// Reads a version text of up to four dot-separated decimal parts (blanks around a part allowed,
// parts after the fourth ignored) into the numbers; parts the text does not give keep their
// numbers. FALSE, with the numbers untouched, when a part is no decimal number of 32 bits.
BOOL ParseDriverVersion(LPCSTR pszText, DWORD adwVersion[4]);

// Orders two driver versions as Windows orders DriverVer: part by part, major first. Below 0 when
// the first is older, 0 when they are equal, above 0 when it is newer.
int CompareDriverVersions(const DWORD adwFirst[4], const DWORD adwSecond[4]);
// The one number the run log shows for a version: major x 100000000 + minor x 100000 + build x 100
// + revision, modulo 2^32. Parts of 100 or more spill into the next part, so it never orders
// versions.
DWORD DriverVersionLogNumber(const DWORD adwVersion[4]);

constexpr int DEVICE_DATA_CHILD_SLOTS = 5;
constexpr int DEVICE_DATA_EXTENSION_SLOTS = 10;

// One child device of a device: the INF that installs it and its hardware ID; the slot is in use
// when the file name is not empty.
struct _CHILD_DEVICE_DATA {
    CString csChildFileName;
    CString csChildBusTypeAndDeviceID;
};

// One extension INF of a device and the software-component ID it serves.
struct _EXTENSION_INF_DATA {
    CString csExtensionINFFileName;
    CString csComponentID;
};

// SetupStatus values. The install side uses 0 to 7, the uninstall side 8 to 13; 10 to 12 mean
// that the device's driver or driver package is on the system.
constexpr DWORD DEVICE_UNPLUGGED_UPGRADE = 0;   // absent, but an OEM INF of its class lists it
constexpr DWORD DEVICE_INSTALLED_UPGRADE = 1;   // present with a driver not from Microsoft
constexpr DWORD DEVICE_INSTALLED_BY_RUN = 2;    // installed by this run (from any status but 4)
constexpr DWORD DEVICE_FRESH_PREINSTALL = 3;    // absent and listed by no OEM INF
constexpr DWORD DEVICE_NEW_INSTALL = 4;         // present without such a driver
constexpr DWORD DEVICE_NEW_INSTALLED = 5;       // installed by this run from status 4
constexpr DWORD DEVICE_INSTALL_FAILED = 6;
constexpr DWORD DEVICE_INSTALLED_IGNORE = 7;
constexpr DWORD UNINSTALL_STATUS_UNKNOWN_DEVICE = 8;
constexpr DWORD UNINSTALL_STATUS_NOTHING = 9;
constexpr DWORD UNINSTALL_STATUS_INSTALLED = 10;
constexpr DWORD UNINSTALL_STATUS_UNPLUGGED = 11;
constexpr DWORD UNINSTALL_STATUS_PACKAGE_ONLY = 12;
constexpr DWORD UNINSTALL_STATUS_DEMOTED = 13;

inline BOOL IsSetupStatusOnSystem(DWORD dwSetupStatus)
{
    return dwSetupStatus >= UNINSTALL_STATUS_INSTALLED && dwSetupStatus <= UNINSTALL_STATUS_PACKAGE_ONLY;
}

// The device was installed by this run (status 2 or 5): the devices the install's records are about.
inline BOOL IsSetupStatusInstalledByRun(DWORD dwSetupStatus)
{
    return dwSetupStatus == DEVICE_INSTALLED_BY_RUN || dwSetupStatus == DEVICE_NEW_INSTALLED;
}

// dwDeviceSetupMode: the record does not come from the package's enumerating INFs.
constexpr DWORD DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF = 0x200000;

// The class type of a root-enumerated software device.
#define DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE "SYSTEM_SOFTWARE"
// The installer field of a device served by no installer of its own, and the folder and file of
// an uninstaller that the INF does not name.
#define DEVICE_DATA_NO_FILE "NO-FILE"
// The bus type of a hardware ID without a backslash.
#define DEVICE_DATA_UNKNOWN_BUS "UNKNOWN"
#define DEVICE_DATA_NO_FOLDER "NO-FOLDER"

// One device a run installs, upgrades or removes. New records are empty and zero; copies copy
// every field.
struct _DEVICE_DATA {
    CString csInstallPath;        // folder of the enumerating INF, without trailing backslash
    CString csInstallPathExe;     // the inner installer that serves the device, or "NO-FILE"
    CString csClassType;          // the INF's setup class, upper case
    CString csEnumFileName;       // full path of the INF that lists the device
    CString csBusTypeAndDeviceID; // the hardware ID as the models section gives it
    CString csBusType;            // the part before the first backslash ("UNKNOWN" without one)
    CString csDeviceID;           // the part after it (the whole ID without one)
    CString csDeviceDesc;         // the models line's key
    _DRIVER_VERSION DriverVer;        // the package's DriverVer
    _DRIVER_VERSION CurrentDriverVer; // the installed driver's "DriverVersion"
    _CHILD_DEVICE_DATA ChildDevice[DEVICE_DATA_CHILD_SLOTS];
    CString csWaveFileName;
    CString csWaveBusTypeAndDeviceID;
    CString csUninstallerFilePath;  // "NO-FOLDER" when the INF names no uninstaller
    CString csUninstallerFileName;  // "NO-FILE" when it names none
    CString csForcedUninstallFriendlyName;
    DWORD dwExtensionCount = 0;     // slots of ExtensionINF in use, 0 to 10
    _EXTENSION_INF_DATA ExtensionINF[DEVICE_DATA_EXTENSION_SLOTS];
    DWORD SetupStatus = 0;
    DWORD dwDeviceSetupMode = 0;
    LONG dwOrder = 0;
    DWORD dwUninstallFlags = 0;
};

// The lists of device records the engines keep.
typedef CList<_DEVICE_DATA> DEVICE_DATA_LIST;

// One root-enumerated software device to create: the package INF, the device name from which the
// system makes the instance ID, the description (also that of the INF driver to install), and the
// INF's "NTMPDRIVER" value, which the device layer neither fills nor reads.
struct SFTDEVICE_INFO {
    CString csINFFileName;
    CString csDeviceID;
    CString csDeviceDesc;
    CString csNTMPDriver;
};

// dwHomolMode of _DEVICE_INI_INSTALL_DATA: a region INI file is generated from the homologation
// file and installed on the device; the country file is copied to the system folder. Other values
// name a file that is not used.
constexpr DWORD HOMOL_MODE_REGION_INI = 0;
constexpr DWORD HOMOL_MODE_COUNTRY_FILE = 1;

// One device's install data from the setup INI files' [DEVICE<n>] and [DRIVER_<OS>] sections. A new
// record has empty texts and zero numbers; copies copy every field.
struct _DEVICE_INI_INSTALL_DATA {
    DWORD dwDevicePresent = 0;     // 1 when the device was found present and the record taken
    CString csDeviceID;            // the device ID the section matched
    CString csInstallFriendlyName; // FRIENDLY_NAME
    CString csCabFileName;         // full path of the cabinet in the package
    CString csCabFileDestPath;     // its destination below Program Files, ending with a backslash
    CString csHomolFileName;       // the homologation or country file; a full path once set up
    DWORD dwHomolMode = HOMOL_MODE_REGION_INI;
    CString csDeviceInstallPath;   // folder of the device's driver package
    CString csNWInstallSetupExe;   // QZ_SETUP: the call-waiting application's setup and arguments
    CString csOCPInstallSetupExe;  // OCP_SETUP: the digital-line detection application's setup
    CString csInstallAppFile;      // the generated application-install INI file
};

typedef CList<_DEVICE_INI_INSTALL_DATA> DEVICE_INI_INSTALL_DATA_LIST;
