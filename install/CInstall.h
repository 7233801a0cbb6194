// CInstall: the install engine object. The application object holds one for the whole process; the
// setup-file engine builds a short-lived one for one INF. Its parts are its bases, each reached on
// the object itself, so that every part works on the same run parameters. It serves the entry
// points the progress dialog's worker and the silent run call (IInstallEngine).
//
// The members live in files by concern: CInstall.cpp (construction, start, end, the crash
// clean-up entry), InstallEnvironment.cpp (the environment set-up and the application pseudo
// device), InstallEnvironmentHelpers.cpp (Windows Update's driver search, re-enumeration, the wait
// for pending installs, progress state and icons), InstallStatusQueries.cpp (the progress dialog's
// queries), InstallReview.cpp (the removal test), SavedDeviceLists.cpp (device lists handed to a
// continuing instance), ChildInstallResult.cpp ("HWRetVal" between child and parent),
// UserInfo.cpp ("UserName"), PendingDeletions.cpp (the device's files kept off the restart-time
// deletions), and the install modes in InstallRun.cpp, HandOverModes.cpp, AppInstall.cpp,
// PreInstallModes.cpp, AddRemoveEntries.cpp and EarlierUninstallers.cpp. The install locations
// (CInstallPath) and the device-list collection (CPrepareInstall) list their own files in their
// headers; what the engine takes from the application is in InstallAppServices.h.
#pragma once

#include "device/audio/CSetupAudio.h"
#include "device/difx/CDIFxInstall.h"
#include "device/swdevice/SoftwareDevice.h"
#include "foundation/core/KRecords.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupEngines.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "install/CInstall2KWA4.h"
#include "install/CInstallMonitor.h"
#include "install/CInstallPath.h"
#include "install/CInstallVideo.h"
#include "install/CInstallWA1.h"
#include "install/CInstallWA2.h"
#include "install/CPrepareInstall.h"
#include "setupfile/CINIFile.h"

#include <windows.h>

// The saved-info key's items this engine keeps for another instance of the program.
#define SAVED_DEVICE_DATA_KEY "DeviceData"
#define SAVED_ALL_POS_DEVICE_DATA_KEY "AllPosDeviceData"
#define HW_RETVAL_VALUE "HWRetVal"
#define USER_NAME_VALUE "UserName"
// The folders this program put into Windows' installation sources, as REG_MULTI_SZ.
#define REG_INSTALL_SOURCES_VALUE "RegInstallSources"
// A saved string is read through a buffer of this many bytes; a longer one reads as absent.
constexpr DWORD SAVED_STRING_BUFFER_SIZE = 500;
// A driver install that was aborted from outside.
constexpr DWORD HW_RETVAL_ABORTED = 1603;

#define DRIVER_SEARCHING_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DriverSearching"
#define SEARCH_ORDER_CONFIG_VALUE "SearchOrderConfig"
#define WINDOWS_SETUP_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup"
#define INSTALLATION_SOURCES_VALUE "Installation Sources"
#define UNINSTALL_ENTRIES_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define RUN_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
#define CRASH_CLEAN_UP_RUN_VALUE "YORCU2"

// The longest ReenumerateSystem waits for Plug and Play to go quiet.
constexpr DWORD REENUMERATE_WAIT_LIMIT_MS = 60000;
// The progress state while Windows Update installs drivers.
constexpr DWORD PROGBAR_STATE_WU_RUNNING = 4;
// SetRegProgBarInfo: the state applies only when the INF's folder holds a generation-7 co-installer.
constexpr DWORD PROGBAR_STATE_IF_RQI7 = 0x10;
// WaitForPossibleWindowsUpdateInstallToComplete gives up after this long.
constexpr DWORD WU_WAIT_LIMIT_MS = 300000;

class CInstall : public CInstallPath,
                 public CInstallWA1,
                 public CInstallWA2,
                 public CInstall2KWA4,
                 public CPrepareInstall,
                 public CInstallMonitor,
                 public CSoftwareDevice,
                 public CFileUtils,
                 public CDIFxInstall,
                 public CInstallVideo,
                 public CINIFile,
                 public CSetupAudio,
                 public IInstallEngine {
public:
    CInstall();
    ~CInstall();
    CInstall(const CInstall&) = delete;
    CInstall& operator=(const CInstall&) = delete;

    // ---- Start and end (CInstall.cpp) ----
    void Initialize(SETUP_PARMS* pSetupParms);
    // The cancel word of the run parameters: non-zero ends the current entry point with failure.
    DWORD GetCancelState();
    // The "-CLEAN_UP_AFTER_CRASH" run: logs its entry and exit and does nothing else.
    void CleanUpAfterCrash();

    // ---- Environment (InstallEnvironment.cpp) ----
    // TRUE when at least one device is to be installed.
    BOOL SetupInstallEnviroment(SETUP_PARMS* pSetupParms) override;
    void SetupAppModeDeviceData();
    // When this is the only running copy of the program: RemoveRecordedInstallSources.
    void DeleteRegInstallSource();
    // Takes the folders recorded under the saved-info key out of "Installation Sources" (the value
    // goes only when nothing else is left in it) and deletes the record.
    void RemoveRecordedInstallSources();

    // ---- Environment helpers (InstallEnvironmentHelpers.cpp) ----
    void WindowsUpdateWA(BOOL bEnable);
    BOOL ReenumerateSystem(BOOL bWait);
    void WaitForPossibleWindowsUpdateInstallToComplete(BOOL bWaitForApp);
    void SetRegProgBarInfo(DWORD dwState, CString csINFFilePath, DWORD dwValue);
    void SetupProgBarIcons();

    // ---- Progress dialog queries (InstallStatusQueries.cpp) ----
    void GetInstallInfo(DWORD eInstallInfo, DEVICE_INSTALL_INFO* pInfo) override;
    BOOL GetIsDeviceInstalled() override;
    BOOL GetPluggedInDeviceDeviceID(CString& csDeviceID) override;

    // ---- Result review (InstallReview.cpp) ----
    // FALSE while a present device of the record's hardware ID with the record's description has
    // a driver installed.
    BOOL TestIfUninstalledSuccessfull(const _DEVICE_DATA& DeviceData);

    // ---- Saved device lists (SavedDeviceLists.cpp) ----
    // FALSE (logged) when a value could not be written: the list did not land.
    BOOL SaveDeviceDataListToRegistry(const DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey);
    void ReadDeviceDataListFromRegistry(DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey);
    BOOL ReadDeviceDataFromRegistry(_DEVICE_DATA& DeviceData, LPCSTR pszSavedYORInfoRegPath);
    BOOL SetupInstallContinued(SETUP_PARMS* pSetupParms) override;

    // ---- Child's result (ChildInstallResult.cpp) ----
    DWORD ReadRegHWRetVal() override;
    void CheckSetupForYORCleanUp();

    // ---- Saved user and pending deletions (UserInfo.cpp, PendingDeletions.cpp) ----
    void SetUserInfoReg();
    void ResetDeleteOnRebootList(CString csINFFileNamePath, CString csBusTypeDeviceID);

    // ---- Later parts the set-up calls ----
    void IsExistOSFolderPreInstallINI();  // PreInstallModes.cpp
    void SetupYORCleanUp();               // EarlierUninstallers.cpp

    // ---- Install modes (each in the file of its mode) ----
    BOOL Install(SETUP_PARMS* pSetupParms) override;                           // InstallRun.cpp
    BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms) override;             // HandOverModes.cpp
    BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms) override;
    BOOL InstallExtractInstall() override;
    BOOL InstallContinued32BitOn64BitMode() override;
    BOOL InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms) override;
    BOOL ReviewInstallCompletionStatus() override;                             // InstallReview.cpp
    BOOL InstallApp(SETUP_PARMS* pSetupParms) override;                        // AppInstall.cpp
    void DoGyorDeferInstallApp() override;
    BOOL InstallPreInstallDrivers(SETUP_PARMS* pSetupParms) override;          // PreInstallModes.cpp
    BOOL InstallNormalPreInstall(SETUP_PARMS* pSetupParms) override;
    void SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms) override;
    BOOL InstallForcePreInstall(SETUP_PARMS* pSetupParms) override;
    BOOL InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms) override;
    void CopyToSavedInstallPath() override;                                    // AddRemoveEntries.cpp
    BOOL BuildUninstallDeviceArgs(CString& csInstaller, CString& csArgs) override;

    BOOL m_bEnvironmentSetUp;
    CString m_csTempPath;
    INSTALL_PATH_LIST m_kInstallPathList;
    DEVICE_DATA_LIST m_kDeviceDataList;
    DEVICE_DATA_LIST m_kEnumINFDeviceDataList;
    DEVICE_DATA_LIST m_kAllPosDeviceDataList;
    KCopyFileList m_kCopyFilesInfoList;
    DEVICE_INI_INSTALL_DATA_LIST m_kDeviceINIInstallDataList;
    CString m_csOEMINFFileName;
    CStringList m_cslOEMINFFiles;
    BOOL m_bWindowsUpdateWASet;
    SETUP_PARMS* m_pSetupParms;
    // What WindowsUpdateWA found before it switched the search off, to put back exactly that.
    BOOL m_bSearchOrderConfigFound;
    DWORD m_dwSearchOrderConfigFound;

private:
    void LogDeviceDataList();
    // The failure of an entry point that is not part of this build: logged, nothing done.
    BOOL NotInThisBuild(LPCSTR pszMember);
};

// The profile folder, with its trailing backslash, that a user's application-data folder lies in:
// a last component "Roaming" is dropped, then the path is cut after its last backslash. FALSE when
// the path has no backslash to cut at.
BOOL UserProfileFromAppDataPath(LPCSTR pszAppDataPath, CString& csProfile);
// TRUE when an upper-cased uninstall command names the application: it holds " -U " and " -I"
// with the identifier followed by a blank, a comma or the end.
BOOL IsAppUninstallCommandFor(const CString& csUninstallString, const CString& csAppId);
