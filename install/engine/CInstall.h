// CInstall: the install engine object. The application object holds one for the whole process; the
// setup-file engine builds a short-lived one for one INF. Its parts are its bases, each reached on
// the object itself, so that every part works on the same run parameters. It serves the entry
// points the progress dialog's worker and the silent run call (IInstallEngine).
//
// The members live in files by concern, in the folders of install/: engine/CInstall.cpp
// (construction, start, end, the crash clean-up entry), prepare/InstallEnvironment.cpp (the
// environment set-up and the application pseudo device), prepare/InstallEnvironmentHelpers.cpp
// (Windows Update's driver search, re-enumeration, the wait for pending installs, progress state and
// icons), engine/InstallStatusQueries.cpp (the progress dialog's queries), run/InstallReview.cpp
// (the removal test), handover/SavedDeviceLists.cpp (device lists handed to a continuing
// instance), handover/ChildInstallResult.cpp ("HWRetVal" between child and parent),
// run/UserInfo.cpp ("UserName"), run/PendingDeletions.cpp (the device's files kept off the
// restart-time deletions), run/ExtensionServiceInstall.cpp (the extension service), and the install
// modes in run/InstallRun.cpp, handover/HandOverModes.cpp, handover/OSFolderHandOver.cpp,
// apps/AppInstall.cpp, handover/PreInstallModes.cpp (with PreInstallRunValue.cpp,
// PreInstallDrivers.cpp, PreInstallFiles.cpp, UninstallRebootInstall.cpp) and the files of
// uninstallsetup/ (the Add/Remove entries, the saved copies, earlier uninstallers). The install
// locations (CInstallPath) and the device-list collection (CPrepareInstall) list their own files in
// their headers; what the engine takes from the application is in engine/InstallAppServices.h.
#pragma once

#include "device/audio/CSetupAudio.h"
#include "device/difx/CDIFxInstall.h"
#include "device/swdevice/SoftwareDevice.h"
#include "foundation/core/KRecords.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupEngines.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "install/engine/CInstallVideo.h"
#include "install/package/SelfExtractArchive.h"
#include "install/package/UpdatePackageExtract.h"
#include "install/paths/CInstallPath.h"
#include "install/prepare/CPrepareInstall.h"
#include "install/run/CInstallMonitor.h"
#include "install/workarounds/CInstall2KWA4.h"
#include "install/workarounds/CInstallWA1.h"
#include "install/workarounds/CInstallWA2.h"
#include "setupfile/facade/CINIFile.h"

#include <windows.h>

// The saved-info key's items this engine keeps for another instance of the program.
#define SAVED_DEVICE_DATA_KEY "DeviceData"
#define SAVED_ALL_POS_DEVICE_DATA_KEY "AllPosDeviceData"
#define HW_RETVAL_VALUE "HWRetVal"
#define USER_NAME_VALUE "UserName"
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
    // TRUE when the device, its children and its wave device are present with the record's
    // description, and the device carries the package's driver.
    BOOL TestIfInstalledSuccessfull(const _DEVICE_DATA& DeviceData);
    // Devices of a class another device was upgraded in get DEVICE_INSTALLED_IGNORE; always 0.
    BOOL ReviewUpgradeCompletionStatus();
    // The uninstall-INI folder that the setup-file engine gives the devices this run installed
    // (SetupStatus 2 or 5), from the driver INFs of the listed folders; the last device decides.
    // FALSE when no such device is listed or the last one got no folder.
    BOOL GetUninstallerFolderOfInstalledDevices(const CStringList& cslInstallFolders, CString& csFolder);
    void SetFinalISStatus(BOOL bInstallationStatus);
    BOOL IsUpgradeScenario();
    BOOL IsInstallNonStandardDevice();

    // ---- Device install operations (DeviceInstallOps.cpp, DeviceFilesOps.cpp) ----
    BOOL InstallRootEnumeratedDriver(LPCSTR pszHardwareID, LPCSTR pszINFFileName);
    BOOL InstallChildDevices(const _DEVICE_DATA& DeviceData, DWORD* pdwReboot);
    BOOL VarenWA(DWORD* pdwReboot, _DEVICE_DATA& DeviceData);
    BOOL InstallViaDifxApiWithDeviceNotEnumerated(DWORD* pdwReboot);
    // The nested uninstalls run through the uninstall engine's outer-run interface.
    void UninstallInstalledDevices();
    void UninstallUnpluggedDevice();
    BOOL InstallTheFiles();
    int GetCopyFileListFromINF();
    void PreInstallViaDifxApi(BOOL bFlag, DWORD* pdwOut);
    BOOL RunSetupCopyOEMInf();
    BOOL SetupInstallUninstallRebootInstall();
    void SetupRegInstallSourceForPendingDevice();
    // The setup-file engine's INF directive: the INF the parameters name, by class.
    BOOL DoInstallInfDirectiveInstall(SETUP_PARMS* pSetupParms);
    // One driver update through the run-time API object, forced, no window; its result.
    DWORD UpdateDriver(LPCSTR pszHardwareID, LPCSTR pszINFFileName, BOOL* pbReboot);

    // ---- Device-run helpers (DeviceRunHelpers.cpp) ----
    void AudioSrvWA(BOOL bEnable);
    void MMDeviceSpkrMicWA();
    void DoUpgradeFWDirectives();
    void DoPreDeviceInstallINIFiles(LPCSTR pszDeviceID);
    BOOL SetUSBSelectiveSuspend(const _DEVICE_DATA& DeviceData);
    BOOL StartUserDefinedService();
    BOOL GetDeviceInstallPath(char* pszDeviceInstallPath);

    // ---- Saved device lists (SavedDeviceLists.cpp) ----
    // FALSE (logged) when a value could not be written: the list did not land.
    BOOL SaveDeviceDataListToRegistry(const DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey);
    void ReadDeviceDataListFromRegistry(DEVICE_DATA_LIST& kDeviceDataList, LPCSTR pszListKey);
    BOOL ReadDeviceDataFromRegistry(_DEVICE_DATA& DeviceData, LPCSTR pszSavedYORInfoRegPath);
    BOOL SetupInstallContinued(SETUP_PARMS* pSetupParms) override;

    // ---- The extension service (ExtensionServiceInstall.cpp): when the setup INI files ask for it,
    // installed from the resources and started; bFlag is not used ----
    void InstallZbYORExtSvc(BOOL bFlag);

    // ---- Child's result (ChildInstallResult.cpp) ----
    DWORD ReadRegHWRetVal() override;
    void CheckSetupForYORCleanUp();

    // ---- Saved user and pending deletions (UserInfo.cpp, PendingDeletions.cpp) ----
    void SetUserInfoReg();
    void ResetDeleteOnRebootList(CString csINFFileNamePath, CString csBusTypeDeviceID);

    // ---- Later parts the set-up calls ----
    void IsExistOSFolderPreInstallINI();  // PreInstallModes.cpp

    // ---- Earlier Add/Remove entries (uninstallsetup/EarlierUninstallers.cpp) ----
    // InstallShield mode: the INF entries of the devices this run installed, and those of earlier
    // INFs of theirs in the INF folder.
    void SetupForISUninstall();
    void DeleteMyDeviceAddRemoveEntry();
    void DeletePreviousDeviceAddRemoveEntry();
    // The INF entries for the device of every INF the pattern finds; the number deleted.
    DWORD DeletePreviousDeviceAddRemoveEntry1(CString csINFFilePath, CString csBusTypeAndDeviceID);
    // Pre-install entries that name a device this run installed over an earlier driver.
    void CleanUpPreviousPreInstall();
    // Tags with "InstallDeviceId" the untagged entries that carry a supported device's description
    // and whose command runs a copy of this program; TRUE when one was tagged.
    BOOL SetupAlternateUninstallerFileCase4();
    // ---- Earlier uninstallers (uninstallsetup/EarlierUninstallerRuns.cpp) ----
    // The last existing entry key among the INF's "UninstallString" lines; FALSE when none exists.
    BOOL GetUninstallerRegPath(LPCSTR pszOemInfName, CString& csRegPath);
    // After a failed install: the uninstaller that the INFs of each failed device registered.
    void SetupYORCleanUp();
    // The co-installer's recorded uninstallers of installed devices; when one ran, the abort word
    // becomes APP_INSTALL_STATE_PREINSTALL and the folders' install sections run again.
    void DoInstallCaseSKLtoKBL(KINIFile& iniFile, const CStringList& cslFolders);

    // ---- Install modes (each in the file of its mode) ----
    BOOL Install(SETUP_PARMS* pSetupParms) override;                           // InstallRun.cpp
    BOOL SelfExtractCreateMode(SETUP_PARMS* pSetupParms) override;             // HandOverModes.cpp
    BOOL SelfExtractExtractMode(SETUP_PARMS* pSetupParms) override;
    BOOL InstallExtractInstall() override;
    BOOL InstallContinued32BitOn64BitMode() override;
    BOOL InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms) override;            // OSFolderHandOver.cpp
    // The application install handed to the package's 64-bit build (a 32-bit program on 64-bit
    // Windows only): TRUE when it was started; *pdwStatus gains 0x1 for its success, 0x2 for a
    // restart it needs.
    BOOL SpawnToYOR64IfNeeded(DWORD* pdwStatus);
    BOOL ReviewInstallCompletionStatus() override;                             // InstallReview.cpp
    BOOL InstallApp(SETUP_PARMS* pSetupParms) override;                        // AppInstall.cpp
    void DoGyorDeferInstallApp() override;
    // The application install's steps (AppInstall.cpp): the prerequisites (FALSE when one failed,
    // nInstallAppResultCode naming it), the setup INI files' application sections (the lines'
    // result code; *pdwStatus gains INI_FILES_ bits) and the result handed to a parent instance.
    BOOL InstallAppPrerequisites();
    DWORD InstallAppSections(DWORD* pdwStatus);
    void HandAppResultToParent();
    // The maker's earlier control-panel application installed as a UWP package, and its companions
    // (UWPPackageRemoval.cpp): TRUE when the package's removal was started.
    BOOL UninstallUWPPackage();
    BOOL IsInstallUWPPackageCase();
    // The companion applications' file counts and the audio service's restart that end every
    // application install; the application windows closed before a driver install
    // (AppInstallWorkarounds.cpp).
    void SetupQvAudioSvcInstallWA();
    void DoInstallAppCloseAppWindow();
    BOOL InstallPreInstallDrivers(SETUP_PARMS* pSetupParms) override;          // PreInstallModes.cpp
    BOOL InstallNormalPreInstall(SETUP_PARMS* pSetupParms) override;
    void SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms) override;
    BOOL InstallForcePreInstall(SETUP_PARMS* pSetupParms) override;
    BOOL InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms) override;    // UninstallRebootInstall.cpp
    // The temporary package copy's companion applications and INI files (PreInstallFiles.cpp).
    void SetupFilesForPreInstall(LPCSTR pszTempInstallPath, DEVICE_DATA_LIST* pDevices);
    void ConvertTempInstallPathINIFiles();
    // The saved copies and the uninstall command before an install (uninstallsetup/SavedCopies.cpp).
    BOOL CopyToSavedInstallPath() override;
    BOOL GetCopyToSavedInstallPath(char* pszPath);
    BOOL BuildUninstallDeviceArgs(CString& csInstaller, CString& csArgs) override;
    // The Add/Remove entries and the recorded uninstaller (uninstallsetup/AddRemoveEntries.cpp,
    // InfEntryCompletion.cpp, PreInstallEntry.cpp): TRUE when an installed device's INF entry was
    // completed; FALSE otherwise, also after own entries were written.
    BOOL CheckIfUninstallerInfoSet();
    // The entry of a pre-install, its command the uninstaller and pszUninstallCmd; TRUE when the
    // records were written.
    BOOL SetupPreInstallUninstallString(LPCSTR pszUninstallCmd);
    // The last pass over the package's setup INI files (uninstallsetup/MiscInstallFiles.cpp), folder
    // by folder.
    void ProcessMiscInstallFiles();
    void ProcessMiscInstallFiles1(CString& csFilePath);

    // ---- The main run's steps (InstallRun.cpp, InstallRunPass.cpp) ----
    void StopAppsOfParentPaths();
    // The driver update pass over the device list; the run-wide flags are the caller's.
    struct UPDATE_PASS_STATE {
        BOOL bDriverInstalled = FALSE;
        BOOL bReboot = FALSE;
        BOOL bAnyDevice = FALSE;
        BOOL bCancelled = FALSE;
    };
    void RunUpdatePass(UPDATE_PASS_STATE& state);
    void RunUpdatePassDevice(POSITION pos, UPDATE_PASS_STATE& state);
    void DoUSBFriendlyNameWA(const _DEVICE_DATA& DeviceData, UPDATE_PASS_STATE& state);
    void ClearFinishInstallConfigFlags();
    // The self-extract mode's archive and update-package access, handed down by the application.
    void SetPackageAccess(ISelfExtractArchive* (*pfnCreateArchive)(), const MUP_EXTRACT_ACCESS* pMUPAccess);


    // ---- The workarounds used as local objects (workarounds/EngineWorkaroundCalls.cpp) ----
    // The maker's certificate, with the run's certificate file name (CVistaCertWA).
    BOOL VistaCertWARun(LPCSTR pszInstallFolder, BOOL bMatchCATFile);
    void Win10RS4InstallWARun(const _DEVICE_DATA& DeviceData);
    BOOL Install2KWA5DoWA(BOOL bClosePNPWindow);
    // The WaveRT call for the run's installed devices.
    void VistaWaveRTWARun();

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

    ISelfExtractArchive* (*m_pfnCreateArchive)() = nullptr;
    const MUP_EXTRACT_ACCESS* m_pMUPAccess = nullptr;

private:
    void LogDeviceDataList();
    // A started child's exit code as the run takes it (HandOverModes.cpp): the started bit clears
    // the plain-install flag, a restart it needs becomes the run's, a continuation it scheduled
    // sets *pbKeepFolder; the rest of the code comes back.
    DWORD TakeChildResult(DWORD dwChild, BOOL* pbKeepFolder);
    // TRUE (and a failure line) when the installer is this program's own file: starting it would
    // hand the install over to itself again and again.
    BOOL IsOwnProgramFile(const CString& csInstaller, CLogScope& log);
    // A package mode without its archive reader (none was handed over, or it could not be made):
    // logged, nothing done.
    BOOL NoArchiveReader(LPCSTR pszMember);
};

// The profile folder, with its trailing backslash, that a user's application-data folder lies in:
// a last component "Roaming" is dropped, then the path is cut after its last backslash. FALSE when
// the path has no backslash to cut at.
BOOL UserProfileFromAppDataPath(LPCSTR pszAppDataPath, CString& csProfile);
// TRUE when an upper-cased uninstall command names the application: it holds " -U " and " -I"
// with the identifier followed by a blank, a comma or the end.
BOOL IsAppUninstallCommandFor(const CString& csUninstallString, const CString& csAppId);
// Registers the engine's services to the setup-file engine (the INF-directive installer).
void RegisterInstallEngineServices();
