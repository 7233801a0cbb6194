// The entry points of the install and uninstall engines that the progress dialog's worker and the
// silent run call, and the device table their status queries fill. The engines implement these
// interfaces; the application holds the pointers.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

// Both sizes are part of the table's layout: an entry takes 260 + 4 = 264 bytes, a whole
// DEVICE_INSTALL_INFO 4 + 100 * 264 = 26404. Code on both sides of the interfaces must be built
// with the same values.
constexpr DWORD DEVICE_STATUS_MAX_ENTRIES = 100;
constexpr DWORD DEVICE_STATUS_DESC_SIZE = 260;

// eDeviceStatus values.
enum : DWORD {
    // The values start at 1, so a zeroed entry carries none of them.
    DEVICE_STATUS_NEW_INSTALL = 1,
    DEVICE_STATUS_UPGRADE = 2,
    DEVICE_STATUS_INSTALLED_BEFORE_REMOVAL = 3,
    DEVICE_STATUS_INSTALLED = 4,
    DEVICE_STATUS_INSTALL_FAILED = 5,
    DEVICE_STATUS_REMOVED = 6,
    DEVICE_STATUS_STILL_INSTALLED = 7,
};

// GetInstallInfo / GetUninstallInfo kinds.
enum : DWORD {
    DEVICE_INFO_BEFORE_INSTALL = 0,
    DEVICE_INFO_AFTER_INSTALL = 1,
    DEVICE_INFO_BEFORE_REMOVAL = 2,
    // This kind does not continue the sequence 0 to 2, so a kind cannot serve as an index into a
    // table of four.
    DEVICE_INFO_AFTER_REMOVAL = 0x100,
};

struct DEVICE_INSTALL_ENTRY {
    char szDeviceDesc[DEVICE_STATUS_DESC_SIZE];  // ANSI, NUL-terminated
    DWORD eDeviceStatus;
};

struct DEVICE_INSTALL_INFO {
    // The array has a fixed size, so whoever fills it must stop at DEVICE_STATUS_MAX_ENTRIES.
    DWORD dwCnt;
    DEVICE_INSTALL_ENTRY Entries[DEVICE_STATUS_MAX_ENTRIES];
};

// Every method except the destructor is pure virtual: a method added or changed here must be
// matched in each implementing class. The virtual destructor lets an engine be deleted through
// this pointer.
class IInstallEngine {
public:
    virtual ~IInstallEngine() = default;
    virtual BOOL SetupInstallEnviroment(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL Install(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms) = 0;
    // Calls without a SETUP_PARMS argument get no parameters from the caller and can work only
    // with what the engine can reach by itself.
    virtual BOOL InstallExtractInstall() = 0;
    virtual BOOL ReviewInstallCompletionStatus() = 0;
    virtual BOOL InstallContinued32BitOn64BitMode() = 0;
    virtual BOOL InstallPreInstallDrivers(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL InstallApp(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL InstallNormalPreInstall(SETUP_PARMS* pSetupParms) = 0;
    virtual void SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL InstallForcePreInstall(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL SetupInstallContinued(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms) = 0;
    virtual void DoGyorDeferInstallApp() = 0;
    virtual BOOL CopyToSavedInstallPath() = 0;
    virtual DWORD ReadRegHWRetVal() = 0;
    virtual BOOL BuildUninstallDeviceArgs(CString& csInstaller, CString& csArgs) = 0;
    // The caller supplies the table, and with no return value a failure can show only in its
    // contents.
    virtual void GetInstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo) = 0;
    virtual BOOL GetIsDeviceInstalled() = 0;
    virtual BOOL GetPluggedInDeviceDeviceID(CString& csDeviceID) = 0;
};

class IUninstallEngine {
public:
    virtual ~IUninstallEngine() = default;
    virtual BOOL SetupUninstallEnviroment(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL Uninstall(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL UninstallAltUninstallerFile(SETUP_PARMS* pSetupParms) = 0;
    virtual BOOL UninstallApp(SETUP_PARMS* pSetupParms) = 0;
    // It fills the same table type as GetInstallInfo, so one reader can serve both engines.
    virtual void GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo) = 0;
    virtual BOOL GetSavedUninstallParmsFromReg(CString& csPath, CString& csArgs) = 0;
    virtual BOOL GetSavedInstallPathFromReg(CString& csPath) = 0;
};
