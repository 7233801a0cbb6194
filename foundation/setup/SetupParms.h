// SETUP_PARMS: the one record that describes a run. The application object holds it; every
// component of the run keeps a pointer to it (m_pSetupParms) and reads and writes its public
// fields directly. The bits of its flag words are in SetupBits.h.
#pragma once

#include "foundation/setup/ProgBarData.h"
#include "foundation/services/ServiceIniData.h"
#include "foundation/setup/SetupBits.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>
#include <string>

class CInstall;
class CUninstall;

// Size of the record's fixed text fields (259 characters and the terminating zero).
constexpr int SETUP_PARMS_PATH_SIZE = MAX_PATH;
// Progress icons: the device icon and the icons of up to ten applications.
constexpr int PROGBAR_ICON_FILE_COUNT = 11;
// Block size of the record's lists.
constexpr int SETUP_PARMS_LIST_BLOCK_SIZE = 10;
// csParentFilePath of a run that names no parent folder.
#define SETUP_PARMS_NO_PARENT_FOLDERS ","

// The parameter key under HKLM shared by the instances of one setup, unless "PRODCODE" names one.
#define DEFAULT_PARMS_REG_KEY "Software\\Tlvr_Yor_Parms"
// What "PRODCODE" puts before the product code to make the parameter key.
#define PRODUCT_PARMS_REG_KEY_PREFIX "Software\\"

// ePreInstallMode
enum : DWORD {
    PREINSTALL_NONE = 0,
    PREINSTALL_NORMAL = 1,              // "PRE"
    PREINSTALL_FORCED = 2,              // "PRE=force"
    PREINSTALL_NORMAL_CONTINUED = 3,    // "PRE_CONT_FLAG"
    PREINSTALL_FORCED_CONTINUED = 4,    // "PRE_CONT_FLAG=force"
    PREINSTALL_FORCED_POST_REGRUN = 5,  // "PREINSTALL_FORCE_POST_REGRUN=force"
};

// nDisableAppRollback, nDisableLogging, nDisableInstallAppSection: a [FLAGS] switch.
enum : DWORD {
    INI_FLAG_OFF = 0,
    INI_FLAG_ON = 1,
    INI_FLAG_NOT_GIVEN = 2,  // for logging: decided by the speed-install test
};

// dwIconClass of the progress icons: the class of the first device met.
enum : DWORD {
    ICON_CLASS_NONE = 0,
    ICON_CLASS_MODEM = 1,
    ICON_CLASS_MEDIA = 2,
};

// dwFNameDeviceStatus: the setup status shown for the csFriendlyName row.
enum : DWORD {
    FNAME_DEVICE_STATUS_NEW_INSTALL = 1,
    FNAME_DEVICE_STATUS_INSTALLED = 4,
};

// dwWAFlags
constexpr DWORD WA_AUDIO_SRV = 0x1;           // INI AudioSrvWA=1
constexpr DWORD WA_USB_FRIENDLY_NAME = 0x2;   // INI USBFriendlyNameWA=1

// dwMSIAppModeUninstall
constexpr DWORD MSI_APP_MODE_UNINSTALL = 0x1;      // "SETUP_MSI_APP_MODE_UNINSTALL"
constexpr DWORD FOR_MSI_APP_MODE_UNINSTALL = 0x2;  // "SETUP_FOR_MSI_APP_MODE_UNINSTALL"

// dwInstallCertMode
constexpr DWORD INSTALL_CERT_ADD = 0x1;                // add the maker's certificate
constexpr DWORD INSTALL_CERT_NO_CATALOG_MATCH = 0x2;   // without the catalogue-file match

// dwRebootChoice, from the result page
enum : DWORD {
    REBOOT_CHOICE_NONE = 0,
    REBOOT_CHOICE_ACCEPTED = 1,
    REBOOT_CHOICE_CANCELLED = 2,
};

// nInstallAppResultCode: the prerequisite an application install failed on. A child instance's
// exit code carries the same bits back to the instance that started it.
constexpr DWORD APP_RESULT_DOTNET_FAILED = 0x4;
constexpr DWORD APP_RESULT_DIRECTX_FAILED = 0x200000;

// dwRunPhase while the agreement dialog is shown; the splash stops counting its time then.
constexpr DWORD RUN_PHASE_EULA = 8;

// Names of the inner installers and prerequisites ([FileCfg]).
struct FILE_CFG_PARMS {
    CString csSetup32FileName;
    CString csSetup64FileName;
    CString csEncodedDIFxFileName;
    CString csNet3InstallFileName;
    CString csNet3Install32FileName;
    CString csNet3Install64FileName;
    CString csSplashScreenFile;
    CString csProgramFileSubPath;    // folder under Program Files of the uninstaller and update log
    CString csDirectXInstallFileName;
    CString csDirectXInstall32FileName;
    CString csDirectXInstall64FileName;
    DWORD dwSetup64FileNameFlags = 0;
};

// An uninstaller to run instead of this one, or (sINIFileParms) the "INI" switch's file.
struct ALT_UNINSTALLER_FILE_PARMS {
    CString csAltUninstallerFilePath;
    CString csAltUninstallerCmdLine;
    CString csAltUninstallerFriendlyName;
};

// The .NET Framework version an application install needs ("VNET3+", "VNET3", "VNET").
struct VERIFY_DOTNET_DATA {
    DWORD bVerify = 0;
    DWORD bOrNewer = 0;
    CString csVersion;
    DWORD nServicePack = 0;
    CString csInstallAppRequiredVerStr;
};

// Logging settings of the run.
struct LOG_CFG_PARMS {
    DWORD bL2Given = 0;            // "-L2"
    DWORD bISLogGiven = 0;         // "L1" or "L": the InstallShield-style result file is wanted
    DWORD bDetailLog = 0;
    DWORD bCommonAppDataLog = 0;   // the log goes under ProgramData
    CString csLogFileName;
    CString csLogCopyPath;         // "L": the run log is copied there at exit
    CString csISResultLogPath;     // "L1": where the result file goes
};

// The splash dialog's settings and pictures ([SplashScreenCfg]).
struct SPLASH_CFG {
    SPLASH_CFG() : lstSplashPictures(SETUP_PARMS_LIST_BLOCK_SIZE) {}
    DWORD bSplashShown = 0;
    CStringList lstSplashPictures;
    DWORD dwDisplayInstallTimeOut = 0;    // ms
    DWORD dwDisplayUpgradeTimeOut = 0;    // ms
    DWORD dwDisplayUninstallTimeOut = 0;  // ms
    DWORD dwPictureTime = 0;              // ms
    CString csSplashPicture;
};

// Progress icons, handed to the setup-file engine as its progress data.
struct PROGBAR_ICON_DATA {
    DWORD dwIconClass = ICON_CLASS_NONE;
    // Entry 0: the device icon (the setup source folder's "DEVICE.ICO"); then one per application.
    char szIconFile[PROGBAR_ICON_FILE_COUNT][SETUP_PARMS_PATH_SIZE] = {};
    DWORD nIconFileCnt = 0;
    DWORD nProgBarAppIndex = 0;  // the application being installed
};

struct SETUP_PARMS {
    SETUP_PARMS();
    SETUP_PARMS(const SETUP_PARMS&) = delete;
    SETUP_PARMS& operator=(const SETUP_PARMS&) = delete;

    CString csInstallTag;            // "IT"
    CString csISLogPath;             // "F2", "F3"
    CString csUninstallClassType;    // "C"
    CString csUninstallBusType;      // "B"
    CString csUninstallDeviceID;     // "I"
    // The co-installer's device ("PNPID_FROM_RQI" after its first backslash) in an application
    // uninstall: the device ID its setup INI files' pass runs for, when not empty.
    CString csPNPIDFromRQITail;
    CString csOEMInfList;            // "OI"
    CString csMissingDeviceName;
    CString csZPMInstallPathAC97;
    CString csXJMInstallPathAC97;
    CString csHDAudioBusQFEName;
    CString csHDAudioBusDriverName;
    CString csParentFilePath;        // "PPATH": folders, each followed by a comma
    CString csIPath;                 // "IPATH"
    // This run is the program's copy in an administrators-only folder: the folder (with its
    // trailing backslash) the program was started from, where what the run hands back to the user
    // goes (the package "COMPRESS" builds, the result files). Empty in any other run.
    CString csStartedFromFolder;
    CString csSavedInstallPath;
    CString csFriendlyName;          // "FNAME"
    CString csCertFileName;          // "SCERT"
    CString csStopServiceName;       // "SSERVICE0"
    CString csStartServiceName;      // "SSERVICE1"
    CString csCmdLine;               // the effective command line that child instances get
    CString csExtractDriversPath;    // "EXTRACT", "EXTRACT_ALL", keyword EXTRACTDRIVERS
    ALT_UNINSTALLER_FILE_PARMS sAltUninstallerFileParms;
    CString csPNPIDFromRQI;          // "PNPID_FROM_RQI"
    std::wstring csPromptPlugInDevice;
    CString csRunAtExit;
    CString cs3InstAppFileName;      // "3INSTAPPFN"
    CString csPreInstallFriendlyName;
    CString csYORName;               // "YORNAME"
    // The program path this run was started as when the run is the copy of the program in an
    // administrators-only folder that stands in for one in a folder a user can write (set at
    // start-up): the folder it was started from is not read. Empty otherwise.
    CString csStandInFor;
    CString csInstallInfDirective;
    CString csMainInfName;
    char szParmsRegKey[SETUP_PARMS_PATH_SIZE];
    PROGBAR_ICON_DATA sProgBarIconData;
    FILE_CFG_PARMS FileCfgParms;
    DWORD dwFNameDeviceStatus = 0;
    HINSTANCE hResInstance = NULL;
    DWORD dwMode = 0;
    ULONGLONG dwSetupConfig = 0;
    ULONGLONG dwSetupConfig3 = 0;
    CString csMUPLogFile;            // keyword LOGFILE
    CString csISSrcDirPath;
    CString csProdCode;              // "PRODCODE"
    DWORD dwTimeOut = 0;             // ms, "T"
    DWORD dwUserDefineEnumDeviceToInstall = 0;
    DWORD ePreInstallMode = PREINSTALL_NONE;
    DWORD nPreInstallValue = 0;      // the number after the comma of "PRE", "PRE_CONT_FLAG", ...
    DWORD nRetVal = 0;
    // The cancel word the engines test between their major steps; nothing in the program sets it.
    DWORD dwCancelState = 0;
    CInstall* pInstall = nullptr;
    CUninstall* pUninstall = nullptr;
    CList<_SERVICE_INI_DATA> lstServiceIniData;
    DWORD bDeviceUninstalled = 0;
    DWORD nISResultCode = 0;
    DWORD dwHWRetVal = 0;
    DWORD nInstallAppResultCode = 0;
    HANDLE hRootMutex = NULL;
    HANDLE hRootNoRQIMutex = NULL;
    CProgBarData m_ProgBarData;
    DWORD bVerifyDirectX = 0;        // "VDIRECTX"
    DWORD dwDirectXVersion = 0;
    VERIFY_DOTNET_DATA VerifyDotNetData;
    ALT_UNINSTALLER_FILE_PARMS sINIFileParms;  // "INI"
    DWORD b64BitOS = 0;
    DWORD bPINI = 0;                 // "PINI"
    CString csPINISwitch;
    CString csPINIFile;
    LOG_CFG_PARMS LogCfgParms;
    DWORD dwMSIAppModeUninstall = 0;
    CString csMSIAppModeTag;
    DWORD nDisableAppRollback = 0;
    DWORD nDisableLogging = 0;
    DWORD nDisableInstallAppSection = 0;
    DWORD wLangID = 0;               // "LANGID"; 0: the user's default language
    DWORD dwRunPhase = 0;
    SPLASH_CFG SplashCfg;
    CString csEULATitle;
    DWORD dwWAFlags = 0;
    DWORD dwRebootChoice = REBOOT_CHOICE_NONE;
    CString csDowngradeNotice;
    DWORD dwSFXTrailerDistance = 0;
    DWORD dwSSEValue = 0;            // INI SSE
    DWORD dwUninstDeviceFound = 0;
    DWORD dwUninstRQIFlags = 0;
    char szSetupSrcDir[SETUP_PARMS_PATH_SIZE];
    DWORD dwInstallCertMode = 0;     // "ZINSTTLVRCERT", "PRE"
    DWORD bCoInstRunning = 0;
    DWORD bServiceInstallApp = 0;
    DWORD dwAppInstallState = 0;
    DWORD nInstallInfCount = 0;
    DWORD dwZbYORExtSvc = 0;         // INI ZbYORExtSvc
    DWORD bYORNameGiven = 0;

    // ---- The INF install directive ----
    // The hardware ID of the maker's present HD Audio device, found by the INF install directive
    // and the uninstall engine's INF-directive uninstall; kept for the rest of the run.
    CString csTlvrHDAudioDeviceID;
};

// The defaults that the application object gives the record when it is built: what the
// constructor cannot know (the Windows folder, the program's folder ending in a backslash, the
// bitness of Windows) comes from the caller. FALSE, with a failure line, when a folder does not
// fit its field; that field is then left empty rather than cut.
BOOL ApplySetupParmsDefaults(SETUP_PARMS* pSetupParms, LPCSTR pszWindowsFolder,
                             LPCSTR pszProgramFolder, BOOL b64BitOS);

// "PRODCODE": the parameter key becomes "Software\" followed by the code. A code that is not one
// non-empty name of letters, digits and ". _ - { }" (it becomes a key that an uninstall deletes as
// a tree) or does not fit the field is refused with a failure line and the key is left as it was.
BOOL SetParmsRegKeyFromProdCode(SETUP_PARMS* pSetupParms, LPCSTR pszProdCode);
// TRUE when a product code is one registry key name: letters, digits and ". _ - { }", not empty
// and more than dots (which would name the key itself or its parent).
BOOL IsProdCodeName(LPCSTR pszProdCode);

// "32TO64": the setup source folder becomes the given folder. An empty folder or one that does
// not fit the field is refused with a failure line and the folder is left as it was.
BOOL SetSetupSrcDirFromSwitch(SETUP_PARMS* pSetupParms, LPCSTR pszFolder);
// The folder where what a run hands the user goes, or where a folder the user names without a
// drive lies: the folder the program was started from (csStartedFromFolder) in a run from the
// program's administrators-only copy, whose own folder goes when it ends; else the package folder
// (szSetupSrcDir). With its trailing backslash.
CString GetStartedFromFolder(const SETUP_PARMS& sp);
