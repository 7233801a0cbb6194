// CPrepareInstall: the install engine's collection of devices and install decisions and its
// preparation helpers, with the driver packages' file lists and the optional helper DLL.
//
// Its members live in files by concern: prepare/PrepareInstall.cpp (the collection and its version
// rules), devices/DeviceStatus.cpp (matching the package's devices with the present ones),
// devices/DeviceINIParms.cpp (the setup INI files' per-device data), devices/PackageDevices.cpp
// (device records from the package's INF files) and devices/PresentDevices.cpp (one reading of
// the present devices per collection).
#pragma once

#include "device/CYORDLL.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/core/KRecords.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CStringList.h"

#include <memory>

class CPresentDevices;

// dwDeviceSetupMode of a record read by GetDeviceDataInfo: nothing special.
constexpr DWORD DEVICE_DATA_FROM_ENUM_INF = 0;

class CPrepareInstall : public CSetupFilesInfo, public CYORDLL {
public:
    CPrepareInstall();
    ~CPrepareInstall();

    // ---- The collection (prepare/PrepareInstall.cpp) ----
    // FALSE when the run must not install (no device, or a version rule refused: the device list
    // is then emptied, so that nothing is installed).
    BOOL CollectInstallDeviceInfo(INSTALL_PATH_LIST* pInstallPaths, SETUP_PARMS* pSetupParms,
                                  DEVICE_DATA_LIST* pDevices, DEVICE_DATA_LIST* pPossibleDevices,
                                  DEVICE_DATA_LIST* pMainInfDevices, const CString& csMainInfName);
    // FALSE when the setup INI of a device's location asks to abort (its code is then in nRetVal).
    BOOL AreInstallCriteriaMet(DEVICE_DATA_LIST* pDevices);
    // The comma-ended entries of the list, trimmed; the number of entries.
    int GetParentPaths(const CString& csParentPath, CStringList* pcslParentPath);

    // ---- Present devices (devices/DeviceStatus.cpp) ----
    // Appends the possible devices that are present to the device list (the longer ID wins), each
    // with its status; the device list's count.
    int CheckDeviceInstallStatus(SETUP_PARMS* pSetupParms, BOOL bEnumSystem, DEVICE_DATA_LIST* pPossibleDevices,
                                 DEVICE_DATA_LIST* pDevices, BOOL bRequireDriverVersion);
    // TRUE when the present device of that ID has a driver whose manufacturer is not Microsoft.
    BOOL TestIfParentInstalled(const CString& csDeviceID);
    // TRUE when a present device matches the ID; the second form gives the first ID of the list
    // that matches.
    BOOL TestIfHardwareExist(LPCSTR pszDeviceID, BOOL bEnumSystem);
    BOOL TestIfHardwareExist(const CStringList& cslDeviceIDs, CString& csFoundID);
    // TRUE when an OEM INF of the Windows INF folder of the first device's class lists one of the
    // devices.
    BOOL IsDeviceUpgradingButUnplugged(DEVICE_DATA_LIST* pDevices);

    // ---- Setup-INI device data (devices/DeviceINIParms.cpp) ----
    // 1 (or the one call's bits) when setup-INI device data was looked at, else 0.
    DWORD GetDeviceINIBasedInstallParms(SETUP_PARMS* pSetupParms, DEVICE_INI_INSTALL_DATA_LIST* pList);
    // Bits DEVICE_INI_IDS_DEFINED, DEVICE_INI_DEVICE_PRESENT, DEVICE_INI_RECORD_ADDED.
    DWORD GetDeviceINIBasedInstallParms1(const CString& csFolder, SETUP_PARMS* pSetupParms,
                                         DEVICE_INI_INSTALL_DATA_LIST* pList);

    // ---- Device records from the package's INF files (devices/PackageDevices.cpp) ----
    // One record per models-section hardware ID of the INF, appended (with
    // DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF only those of a non-standard bus). An INF that cannot be
    // read, or whose DriverVer is malformed, gives no record (logged).
    void GetDeviceDataInfo(const CString& csTestFile, const CString& csInstallerFile, DEVICE_DATA_LIST* pDevices,
                           DWORD dwDeviceSetupMode);
    // The records of the "*.INF" files, resp. of the main INF, of the locations whose dwFlags is
    // the one wanted; TRUE when the list is not empty afterwards.
    BOOL CollectPossibleDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags, DEVICE_DATA_LIST* pDevices);
    BOOL CollectMainINFDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags, DEVICE_DATA_LIST* pDevices,
                               const CString& csMainInfName);
    // The records of non-standard buses of every location's INF files.
    void TestForNonStandardDeviceINF(INSTALL_PATH_LIST* pInstallPaths, DEVICE_DATA_LIST* pDevices);

    // ---- Preparation helpers (prepare/PrepareInstallRun.cpp) ----
    // Fills the copy-file list from the INF files of the devices.
    void GetCopyFileListFromINF(DEVICE_DATA_LIST* pDevices, KCopyFileList* pList);
    // Moves the in-box INF files of the holding folder back into the INF folder.
    void CopyInBuildInfBackToLocation();
    // Puts the folder first in Windows' installation sources and records it (parameters' key) for
    // the removal at the next set-up.
    void SetupRegInstallSource(CString csFolder);
    // Ends the processes that the KILLAPPSLIST lines of the locations' INF files name.
    void KillAnyProcessDefinedInINF(INSTALL_PATH_LIST* pInstallPaths);
    void StartUpdatePackageLog(DEVICE_DATA_LIST* pDevices, SETUP_PARMS* pSetupParms);
    // The parameters the preparation helpers work with (the engine's own).
    SETUP_PARMS* m_pSetupParms = nullptr;

    // The device class the collection kept when it found no device.
    CString m_csDeviceClass;

private:
    // Moves the held INF files back when the object goes, whichever object that is.
    struct CInBuildInfReturn {
        CPrepareInstall* pOwner;
        ~CInBuildInfReturn() { pOwner->CopyInBuildInfBackToLocation(); }
    };
    CInBuildInfReturn m_InBuildInfReturn{this};

    // One reading of the present devices serves the outermost member call that needs one (the
    // whole collection, or one call of a member on its own): made on first use inside it, dropped
    // when it ends.
    class CPresentDevicesScope {
    public:
        explicit CPresentDevicesScope(CPrepareInstall& owner);
        ~CPresentDevicesScope();
        CPresentDevicesScope(const CPresentDevicesScope&) = delete;
        CPresentDevicesScope& operator=(const CPresentDevicesScope&) = delete;

    private:
        CPrepareInstall& m_owner;
    };
    CPresentDevices& PresentDevices();
    // The installer that serves a device of the INF folder, or "NO-FILE".
    CString FindDeviceInstaller(const CString& csInstallerFile, const CString& csInstallPath,
                                const CString& csUninstallerFile);
    // The records of the INF files of one pattern in one location.
    void ReadLocationINFs(const _INSTALL_PATH_DATA& location, const CString& csPattern, DEVICE_DATA_LIST* pDevices,
                          DWORD dwDeviceSetupMode);
    // The records of the INF files of one pattern under the wanted locations.
    BOOL CollectDevices(INSTALL_PATH_LIST* pInstallPaths, DWORD dwFlags, DEVICE_DATA_LIST* pDevices,
                        const CString& csPattern);
    // The version rules over the device list; FALSE when one refused.
    BOOL ApplyVersionRules(DEVICE_DATA_LIST* pDevices);
    // TRUE when the present device's driver names a provider other than Microsoft.
    BOOL HasNonInboxProvider(const _DEVICE_DATA& device);
    // Marks the devices whose install must be handed to their own location's installer.
    void DecideHandOver(DEVICE_DATA_LIST* pDevices);

    std::unique_ptr<CPresentDevices> m_pPresentDevices;
    int m_nPresentDevicesUsers = 0;
};

// The holding folder of in-box INF files, below the Windows temporary folder.
#define INBUILD_INF_HOLDING_FOLDER "YOR_INBUILD_INF"
// The folders this program put into Windows' installation sources, as REG_MULTI_SZ under the
// saved-info key.
#define REG_INSTALL_SOURCES_VALUE "RegInstallSources"

// Result bits of GetDeviceINIBasedInstallParms1.
constexpr DWORD DEVICE_INI_IDS_DEFINED = 0x1;
constexpr DWORD DEVICE_INI_DEVICE_PRESENT = 0x2;
constexpr DWORD DEVICE_INI_RECORD_ADDED = 0x4;
