// KINIFile: the setup-file engine object. One object is at the same time the open setup INI file
// (its CInf base) and the current device (its CDevNode base); every directive of a setup INI file
// is a member of it. This part holds the object itself, its start for one device, and what every
// directive rests on: finding and ordering the setup INI files of a folder, reading a file's type,
// install section and flag word, choosing the install section for the device, deciding whether a
// file is to be processed, and applying one section to the device.
//
// The members live in files by concern: KINIFile.cpp (construction, start, local folder, small
// helpers), INIFileDiscovery.cpp (listing, type test, ordering), INIFileInfo.cpp (flag word and
// install section), INIFileValidity.cpp (validity, already-processed check, PINI path),
// INIFileSections.cpp (section processing), INIFolderPass.cpp and INIFilePipeline.cpp (the install
// of a folder's files and of one file through all its directives), ../readers/ (the plain
// profile-section readers) and ../files/ (the file and registry directives and the per-INI
// clean-up steps).
#pragma once

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/core/KRecords.h"
#include "foundation/core/KStringList.h"
#include "foundation/process/CloseAppWindowData.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/PackageVersionInfo.h"
#include "foundation/setup/SetupParms.h"
#include "foundation/task/CYORTask.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "setupfile/apps/InstallAppRecords.h"
#include "setupfile/audio/CVistaWaveRT.h"
#include "setupfile/audio/KINIAudio.h"
#include "setupfile/cabinets/CCabFile.h"
#include "setupfile/custom/CINICustomFile.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "setupfile/directives/InstallInfInfo.h"
#include "setupfile/engine/INIFileCodes.h"
#include "setupfile/files/FileDirectiveCodes.h"
#include "setupfile/modem/KINIModem.h"
#include "setupfile/panels/CAddRmv.h"
#include "setupfile/shortcuts/CShortCut.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"

#include <windows.h>

#include <functional>

class KINIFile : public KINIModem,
                 public KINIAudio,
                 public CINICustomFile,
                 public CDevNode,
                 public CInf,
                 public CAddRmv,
                 public CVistaWaveRT,
                 public CShortCut,
                 public CCabFile,
                 public CYORTask {
public:
    KINIFile();
    ~KINIFile() override;
    KINIFile(const KINIFile&) = delete;
    KINIFile& operator=(const KINIFile&) = delete;

    // Whether a file of this flag word belongs to the run; the engine alone accepts none, the
    // facade decides.
    virtual BOOL CheckIfValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName);

    // ---- Start and local folder (KINIFile.cpp) ----
    // Points the object at a device: finds it (INI_INIT_ANY_DEVICE: also absent, without the bus
    // filter), reads its driver key and class, takes the parameters (may be NULL) and, when not
    // NULL, the progress icons, and adds the parent folders the parameters name.
    void Initialize(SETUP_PARMS* pSetupParms, LPCSTR pszDeviceID, DWORD dwMode,
                    PROGBAR_ICON_DATA* pProgressIcons);
    // The setup folder (or, without parameters, the program's folder) ending with a backslash;
    // mode 1: the same folder without its trailing backslash. pszLocalPath holds INI_TEXT_SIZE.
    void GetLocalPath(LPSTR pszLocalPath, DWORD dwMode);

    // ---- Discovery and ordering (INIFileDiscovery.cpp) ----
    // Appends the folder's "*.INI" files, and the run's PINI file when it exists and is not
    // listed yet; TRUE when the list is not empty.
    BOOL LocateINIFileNames(LPCSTR pszFolder, KStringList* pList);
    // TRUE when the file opens as an INF-syntax file and its [Version] has DEVTYPE_YOR_INI_FILE.
    static BOOL IsProcessThisINIFile(LPCSTR pszINIFile);
    // Orders the list by INI_ORDER (INI_SORT_ASCENDING or INI_SORT_DESCENDING), dropping the files
    // that are not setup INI files; a list of one file stays as it is.
    void SortINIFiles(KStringList* pList, DWORD dwSortMode);
    static void SortINIFileRecords(KNameValueList* pRecords, DWORD dwSortMode);

    // ---- File information (INIFileInfo.cpp); on the file open in the CInf base ----
    // The type test, the install section (INI_TEXT_SIZE) and the flag word's bits; FALSE, with
    // the section untouched, when the file fails the type test of dwMode.
    BOOL GetINIInfo(LPCSTR pszSectionTag, LPSTR pszInstallSection, DWORD* pdwFlags, DWORD dwMode);
    // A flag key, upper-cased, from the flags section the install section names, else [FLAGS].
    BOOL GetINIFlagValue(LPCSTR pszInstallSection, LPCSTR pszKey, LPSTR pszValue);
    // The section a device's models line names; without one, the tag ("TASKS" when none is given),
    // decorated. FALSE, with the tag as the section, when no file is open.
    BOOL GetInstallSection(LPCSTR pszSectionTag, LPSTR pszInstallSection);
    // On 64-bit Windows the tag's ".NTamd64" section when it has lines; else the tag itself.
    BOOL GetYORInstallSection(LPCSTR pszSectionTag, LPSTR pszInstallSection);

    // ---- Validity (INIFileValidity.cpp) ----
    BOOL IsValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName);
    // With the verify flag on: TRUE when a file of the same text was installed by this object,
    // else the file is recorded.
    BOOL IsVerifyIfProcessedINIFile(LPCSTR pszINIFileName);

    // ---- Section processing (INIFileSections.cpp) ----
    // Applies the section's registry and file entries with the device's driver key as the root
    // of its HKR lines (none when no device is held); INI_PROCESS_ bits, 0 with no file open.
    DWORD ProcessINIFile(LPCSTR pszInstallSection, DWORD dwFlags);

    // ---- Cabinet and WaveRT forwarders (INIFileSections.cpp) ----
    // The cabinets of the file, through the cabinet base.
    BOOL InstallIniDefinedCabs(LPCSTR pszINIFileName, LPCSTR pszInstallSection, LPCSTR pszFolder,
                               DWORD dwUnused);
    // The WaveRT endpoint edits of a folder's files for one device, through the WaveRT base.
    BOOL ProcessWaveRTINIFile(LPCSTR pszINIFilePath, LPCSTR pszDeviceID);

    // ---- Services of the file (INIFileServices.cpp); each pass opens its own reader ----
    // Removes installed services that match the file's "Service" lines.
    void ProcessServicesPreInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    // Creates and starts the described services.
    void ProcessServicesInstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    // Stops and deletes the described services.
    void ProcessServicesUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);

    // ---- Plain profile-section readers (readers/ProfileSectionReaders.cpp) ----
    // The first entry of the key, trimmed, without double quotes, comment cut; FALSE, with the
    // buffer untouched, when not found or when the value does not fit dwValueSize.
    static BOOL GetSectionKeyValue(LPCSTR pszINIFile, LPCSTR pszSection, LPCSTR pszKey,
                                   LPSTR pszValue, DWORD dwValueSize);
    // Every entry with "=" as a key and value pair (double quotes kept, comments cut).
    static BOOL GetSectionKeyValuePairs(LPCSTR pszINIFile, LPCSTR pszSection, KStringPairList* pList);

    // ---- Install-path lookup (InstallPathLookup.cpp) ----
    // Appends a location for each entry of the key in [INSTALL_PATH] of the first setup INI file
    // of the root folder that has one resolving entry; TRUE when it appended any. Entries that
    // leave the package are refused (logged).
    BOOL GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, LPCSTR pszOSTagLabel,
                          INSTALL_PATH_LIST* pInstallPaths);

    // ---- Package versions (PackageVersionInfo.cpp) ----
    // Key "PACKAGE_VERSION<n>" of [PACKAGE_VERSION]: of one file; of the first "*.INI" file of the
    // local folder that has it; or every n from 1 to 99 of every such file, appended. TRUE when
    // found (the record is filled then, else untouched), resp. when anything was appended.
    BOOL ISGetPackageVersionInfo(LPCSTR pszINIFile, int nPackage, _IS_PACKAGE_VERSION_INFO* pInfo);
    BOOL ISGetPackageVersionInfo(int nPackage, _IS_PACKAGE_VERSION_INFO* pInfo);
    BOOL ISGetPackageVersionInfo(IS_PACKAGE_VERSION_LIST* pList);

    // ---- Close requests (../services/StopAndCloseLists.cpp) ----
    // Appends a record for each "SM" (by process name) and then each "SWTM" (by window title)
    // value of the [YORSetupCfg] COMMAND_LINE of every "*.INI" file of the folder, in listing order.
    void GetSendMessageParms(LPCSTR pszInstallAppPath, CList<_CLOSE_APP_WINDOW_DATA>* pList);

    // ---- Per-INI install pipeline (INIFilePipeline.cpp, INIFolderPass.cpp) ----
    // Installs the setup INI files of the folder in ascending INI_ORDER, each through
    // InstallSingleINIFile with the tag (NULL: INI_SECTION_TAG_TASKS); TRUE when at least one was
    // installed, and *pdwReboot is then 1 when an installed file asked for a restart (untouched
    // when the engine is not initialised or the folder has no INI file). An abort word of 1 stops
    // the pass after the current file.
    BOOL InstallINIFiles(LPCSTR pszINIPath, DWORD* pdwReboot, LPCSTR pszSectionTag, DWORD dwAppPassMode);
    // Installs one setup INI file for the device through its whole pipeline of directives with the
    // install section of the tag; INI_PIPELINE_INSTALLED, or INI_PIPELINE_NOT_INSTALLED. *pdwReboot
    // gets the reboot request; a file that fails the type or validity test leaves it untouched.
    DWORD InstallSingleINIFile(LPCSTR pszINIFileName, LPCSTR pszSectionTag, DWORD* pdwReboot, BOOL bInstallApps,
                               BOOL bShortcuts, DWORD dwAppPassMode);
    // With INI_FLAG_DISABLE_DEVICE in the flag word: disables (resp. enables) the device and waits
    // for the change; TRUE once changed, and TRUE at once after an earlier re-enable.
    BOOL EnableDisableDevice(DWORD dwFlags, BOOL bEnableFlag);
    // A registry-operations file: its install section of the tag "TASKS" and its registry moves
    // only, without the validity test; TRUE when the section was applied.
    BOOL InstallRegOpsINIFile(LPCSTR pszINIFileName);
    // The bit-field edits the custom preprocessing found, applied under the device's driver key.
    void DoCustomFileBitMappedRegEntries(LPCSTR pszINIFileName, LPCSTR pszInstallSection);

    // ---- INF install, DLL registration, firmware and endpoint directives (../directives/) ----
    // The install section's INF directive: the named INFs of the device classes "System" and
    // "Media" first, then the others, each through the install engine's INF-directive install,
    // each recorded for the uninstall engine. TRUE when at least one install succeeded.
    BOOL InstallDirectiveInstallInf(LPCSTR pszInstallSection);
    // Appends a record for each "InstallInf" line of the section, up to the first without field 1.
    void InstallDirectiveInstallInf1(LPCSTR pszInstallInfSection, INSTALLINF_INFO_LIST* pList);
    // Installs the INF when its class belongs to the pass (bDeviceInstall: "System" and "Media");
    // 1 when the install engine reported success, else 0 (also for an INF of the other pass).
    DWORD InstallDirectiveInstallInf2(const _INSTALLINF_INFO& info, BOOL bDeviceInstall);
    // Waits while Windows reports device installs pending, then a fixed time by class.
    void WaitForPreviousInstallInfToComplete(CString csClassType);
    // "RegisterDLLs" (REGISTER_DLLS_REGISTER) or "UnregisterDlls" (REGISTER_DLLS_UNREGISTER): the
    // system's INF installer runs the section's directives, then each DLL that left no (resp.
    // still left its) registration trace goes through the system's regsvr32.exe. Always 0.
    DWORD InstallINFRegisterDLLsSection(LPCSTR pszInstallSection, DWORD dwFlags);
    // The firmware directive of every valid setup INI file of the folder, in INI_ORDER; TRUE when
    // at least one upgrade succeeded.
    BOOL InstallDirectiveUpgradeFW(LPCSTR pszINIPath, LPCSTR pszTag);
    // The firmware sections of the install section of the open file.
    BOOL InstallDirectiveUpgradeFW(LPCSTR pszInstallSection);
    BOOL InstallDirectiveUpgradeFW1(LPCSTR pszInstallInfSection);
    BOOL InstallDirectiveUpgradeFW2(LPCSTR pszFWFilePath);
    // The default-endpoint lines of the install section's endpoint sections. Always 0.
    DWORD InstallAudioEndpointCfg(LPCSTR pszInstallSection);
    DWORD InstallAudioEndpointCfg2(LPCSTR pszEndpointSection, LPCSTR pszKey);

    // ---- Small helpers (KINIFile.cpp) ----
    // Cuts the text at its first ";" outside double quotes, then drops tabs and trims; a text
    // without such a ";" stays as it is.
    static void StripComment(LPSTR pszText);
    // The open file's name without its folder (INI_TEXT_SIZE).
    void GetINIFileName(LPSTR pszFileName);
    static void GetRegEntryKeys(KRegEntryList* pList, CStringList* pKeys);
    // Paths compared as paths: doubled backslashes and a trailing one do not count, nor case.
    static BOOL IsSamePath(LPCSTR pszPathA, LPCSTR pszPathB);

    // ---- Application starts (../apps/) ----
    // Starts one program through the process launcher as the launch flags say; the launcher's
    // word (SPAWNAPP_STARTED ORed with the exit code when waited for), 0 when nothing started.
    DWORD StartAnApp(LPCSTR pszExeName, LPCSTR pszCmdline, DWORD dwFlags, DWORD dwStartAppTimeOut,
                     LPCSTR pszInstAppFN);

    // Records a start for a later run under the deferred-start key in the lowest free group (a
    // pending start is never overwritten): the program text with its arguments, the flags, the
    // Add/Remove display name and uninstall arguments, and the device's driver key.
    BOOL RecordDeferStartAnApp(LPCSTR pszProgramAndArgs, DWORD dwFlags, LPCSTR pszUninstallDisplayName,
                               LPCSTR pszUninstallArgs);
    // Records the program for the next log-on: a copy of this program started by RunOnce replays
    // it. Nothing is recorded when the copy cannot be made.
    void SetupRunOnceApp(LPCSTR pszExeName, LPCSTR pszCmdArg);
    // Replaces a command (INI_TEXT_SIZE) holding "+20000+" or "+20001+" by its tool's path in the
    // newest Framework folder; a path found before serves again for the same tool and root only.
    BOOL CheckIfNGENPath(LPSTR pszRootPath, DWORD dwFlags);
    // The weight of a Framework folder name ("v4.0.30319"); FALSE when it weighs nothing or, with
    // bMustExist, when the tool is no file.
    static BOOL GetFrameworkFolderVersion(CString* pcsToolPath, CString* pcsFolderName, BOOL bMustExist,
                                          DWORD* pdwVersion);

    // ---- InstallShield and scheduled-task workarounds (../apps/KINIFileWorkarounds.cpp) ----
    // The root path is an application line's command, relative to the open file's folder. The
    // InstallShield cache folder is looked for under the 32-bit Program Files folder.
    // TRUE when something exists at the path.
    static BOOL ISWAIsFileExist(LPCSTR pszPath);
    // For a setup whose product is installed from its cache: " /F1" and the quoted repair response
    // file into pszCmdArg (INI_TEXT_SIZE; untouched otherwise); TRUE when written.
    BOOL ISRepairWA(LPCSTR pszRootPath, LPSTR pszCmdArg);
    // Copies the setup's remove response file into its cache folder as "Setup.iss".
    void ISRemoveWA(LPCSTR pszRootPath);
    // TRUE when the setup's result file (SETUP.LOG beside it, else the "/F2" file of the command
    // line) says "0", or when there is none.
    BOOL CheckAppInstallStatus(LPCSTR pszRootPath, LPCSTR pszCmdline);
    // With the product-code bit: removes the product's Uninstall keys (both roots) and cache folder.
    void UninstallInstallShield(DWORD dwFlags);
    // For a SCHTASKS line that creates a task from a definition with a start delay: creates the
    // task without the delay, runs it, deletes it and creates it again as written. 0: start the
    // line as usual; 1: the line was handled; 2: the line (a "/RUN" of that task) is skipped.
    DWORD CheckForTaskSchedulerDelayWA(LPCSTR pszExeName, LPCSTR pszArgs, DWORD dwFlags, DWORD dwStartAppTimeOut,
                                       DWORD dwPrevRetVal);
    // ---- File and registry directives (../files/) ----
    // Fields 1 to DIRECTIVE_FIELD_COUNT of one line of a directive's named section, each with
    // whether the line has it (an empty field is had).
    struct DIRECTIVE_LINE {
        BOOL bHas[DIRECTIVE_FIELD_COUNT + 1];
        char szField[DIRECTIVE_FIELD_COUNT + 1][INF_FIELD_SIZE];
    };
    // The flags operations over every setup INI file of the local folder, in ascending order: the
    // wildcard and all-users copies and deletes whose lines are due at this co-installer status.
    // Always 0.
    DWORD ProcessFlagsOpsINIFile(DWORD dwCoinstStatus);
    // Every line of every section named by the key's lines in the install section, in order; a
    // section's scan ends at its first line without field dwWhileField.
    void WalkDirectiveSections(LPCSTR pszInstallSection, LPCSTR pszKey, DWORD dwWhileField,
                               const std::function<void(const DIRECTIVE_LINE&)>& fnLine);
    // A line without a flags field is always due; one with it when it shares a bit with the status.
    BOOL IsDirectiveLineDue(const DIRECTIVE_LINE& line, DWORD dwCoinstStatus);
    void InstallCopyWildFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus);
    void InstallDelWildFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus);
    void InstallCopyAllUsersFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus);
    void InstallDelAllUsersFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus);
    // The profile folders (upper case, each ending with a backslash) and the installing user's
    // marker ("\NAME\"); FALSE, the list empty, when the profiles folder is unknown.
    static BOOL GetProfileFolders(CStringList& cslProfiles, CString& csUserMarker);
    // A destination made relative to a profile folder: the text after the user's marker, else the
    // destination itself; FALSE (logged) for one that could leave the profile folder.
    static BOOL MakeProfileRelative(LPCSTR pszDestination, const CString& csUserMarker, CString& csRelative);
    // A wildcard path that names its folder plainly: no ".." step and no link on the way; FALSE
    // (logged) otherwise.
    static BOOL IsPlainWildcardPath(LPCSTR pszPath);
    void InstallPreCopyFiles(LPCSTR pszInstallSection);
    void UninstallPreCopyFiles(LPCSTR pszInstallSection);
    // Fills the empty HKLM "HardwareID" values of the section's AddReg lines with the device's
    // hardware ID that carries a revision.
    void WriteHardwareIDValue(LPCSTR pszInstallSection);
    // Moves the HKLM values named by a path in the system account's profile to the installing
    // user's profile.
    void ReplaceSystemRegWithUserReg(LPCSTR pszInstallSection);
    // With "Rollback = 0": removes the earlier driver packages of the device from the store and
    // has the helper service delete the rollback files.
    void DeleteRollbackFiles(LPCSTR pszINIFileName);
    // For the microphone tray application's INI file: puts the program in place and starts its task.
    void DoMicPerchVerification(LPCSTR pszINIFileName);
    // Deletes the maker's folder under the public documents.
    void UninstallSetSearchIndex();
    // ---- UWP package follow-up (../apps/UWPFollowUp.cpp) ----
    // After a package-install line's program ran: asks the support service to complete the
    // install and waits for its answer in either registry view (else looks the package up), makes
    // sure the package's two services run (restarting the support service once when neither
    // does), and records the run's FNAME text as "UninstallFriendlyNameDCHU".
    void RunUWPInstallFollowUp();

    // ---- Add/Remove entries of applications (../uninstall/AppUninstallEntries.cpp, ../uninstall/AppUninstallRun.cpp) ----
    // All of them work on HKLM in the system's view. Binds the entries under the Uninstall root
    // whose "DisplayName" equals the display name to the device: the uninstall arguments (once),
    // the process name and the driver path; unless dwFlags has UNINSTALL_BIND_KEEP_VISIBLE the entry
    // is hidden and its MSI product record bound too. Entries run by the INF installer are never
    // bound. FALSE when nothing was bound.
    BOOL SetupUninstallAppWithDevice(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs,
                                     LPCSTR pszProcessName, LPCSTR pszDriverPath, DWORD dwFlags);
    // Puts the binding into the asynchronous-install monitor's table when it has none yet (every
    // engine object does this when it is made).
    static void RegisterAppSyncBinding();
    // The entries the section's HKLM AddReg lines give an "UninstallString": hidden and tagged with
    // the run's MSI application-mode tag.
    void SetupMSIAppModeUnInstall(LPCSTR pszInstallSection);
    // The same entries, when they exist: "EstimatedSize" of the running program's folder in KB.
    void SetAddRemoveEntrySize(LPCSTR pszInstallSection);
    // Runs the uninstall command of every entry bound to the driver path (or to an engine without
    // a device), in both roots, then waits for the asynchronous ones; TRUE when any ran. An entry
    // whose command did not start, or whose waited command failed, stays for a later uninstall.
    BOOL UninstallAppsInstalledByINIFile(LPCSTR pszDriverPath, DWORD* pdwRetFlags);
    BOOL UninstallAppsInstalledByINIFile(LPCSTR pszUninstallRoot, LPCSTR pszDriverPath, DWORD* pdwRetFlags);
    // Runs the uninstall command of the first entry of the root tagged with the run's MSI
    // application-mode tag; TRUE when it ran (the entry is gone then).
    BOOL UninstallMSIAppMode(LPCSTR pszUninstallRoot);

    // ---- Uninstall records (../uninstall/UninstallRecordWriter.cpp, UninstallRecordReplay.cpp) ----
    // The folder of the uninstaller that a setup INI file of the folder names in its install
    // section's "UninstallString" line, into m_szUninstallerPath; FALSE (UNINSTALLER_PATH_NONE) when
    // none does. The install section is the one the tag names (NULL: TASKS), as the pass runs it.
    BOOL GetUninstallerPath(LPCSTR pszINIInstallPath, LPCSTR pszSectionTag = NULL);
    // Computes the uninstall-INI folder while it is empty (TRUE at once when set): the folder of an
    // uninstaller that the INI file (application mode) or the driver INFs beside the program name
    // and that exists, else the maker's folder under Program Files for this device ID (created with
    // bCreate).
    BOOL GetUninstallerFolder(LPCSTR pszINIFileName, LPCSTR pszInstallSection, BOOL bCreate);
    // The same over the driver INFs of the install folders (each ending with a backslash); the
    // fallback folder is always created. The folder also goes to *pcsFolder when given.
    BOOL GetUninstallerFolder(const CStringList& cslInstallFolders, CString* pcsFolder = NULL);
    // The uninstall-INI folder as computed (empty until then).
    LPCSTR GetUninstallINIFolder() const { return m_szUninstallINIPath; }
    // Whether the file's install section (the one the tag names; NULL: TASKS) writes an
    // application's HKLM "UninstallString".
    BOOL HasUninstallStringAddReg(LPCSTR pszINIFileName, LPCSTR pszSectionTag = NULL);
    // Writes the uninstall INI file of one installed setup INI file: a UTF-16 copy in which every
    // adding directive is turned into the one that removes, without the lines kept on uninstall,
    // followed by the record of the cabinet files extracted for it.
    void SetupForUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection);
    // Replays every uninstall INI file of the record's folder in reverse install order (see
    // UninstallRecordCodes.h for the flags and the result), then the applications bound to the
    // device; 0 when the engine was not initialised.
    DWORD UninstallINIFiles(DWORD dwFlags, UNINSTALL_INI_DATA* pData);
    // Removes the values under the installing user's profile name that ReplaceSystemRegWithUserReg
    // moved there from the system profile name of the section's HKLM DelReg lines.
    void RemoveUserRegMovedFromSystem(LPCSTR pszInstallSection);


    // ---- Install-app sections: the launcher (../apps/InstallAppSections.cpp, AppLauncher.cpp and
    //      the AppLine*.cpp files) ----
    // Runs every install-app section of the install section with the lines of the key; the OR of
    // the sections' results (APP_LAUNCH_ABORT after an abort, which stops at once).
    DWORD InstallDefinedApps(LPCSTR pszInstallSection, LPCSTR pszInstallTag, DWORD dwPassMode);
    // Runs the lines of one install-app section; APP_LAUNCH_ABORT when a started program of this
    // product asked to abort the setup, else 0.
    DWORD InstallDefinedApps2(LPCSTR pszInstallAppSection, LPCSTR pszInstallTag, DWORD dwPassMode);
    // The progress dialog's number of the application being started (nothing without icons).
    void UpdateProgBarAppIndex(int nProgBarAppIndex);
    // The "InstallApp" (or, with a negative mode, "UninstallApp") lines of one INI file's install
    // section of the tag (NULL: TASKS); 1 when the engine is not initialised or the file is not one
    // of this run, else 0.
    DWORD DoInstallAppSectionOnly(LPCSTR pszINIFileName, DWORD dwPassMode, LPCSTR pszSectionTag = NULL);
    // The "InstallApp" lines of the folder's pre-device-install INI files, for the device.
    void DoPreDeviceInstallINIFiles(LPCSTR pszDeviceID, LPCSTR pszLocalPath);
    // The "InstallApp" lines of one INI file, resp. of every INI file of the folder.
    void InstallINIFileInstallSection(LPCSTR pszINIFileName);
    void InstallINIFilesInstallSection(LPCSTR pszFolder);
    // The lines of the key in the install section's install-app sections, resp. in one section,
    // appended to the list; TRUE when any was appended, resp. when the section has such a line.
    BOOL GetInstallAppSectionInfo(LPCSTR pszInstallSection, LPCSTR pszInstallTag,
                                  CList<INSTALLAPP_SECTION_INFO>* pList);
    BOOL GetInstallAppSectionInfo2(LPCSTR pszInstallAppSection, LPCSTR pszInstallTag,
                                   CList<INSTALLAPP_SECTION_INFO>* pList);

    // ---- Install-app queries (../apps/InstallAppQueries.cpp); read-only ----
    // One record per "InstallApp" line of the folder's INI files; TRUE when the list is not empty.
    BOOL GetAllInstallAppSectionInfo(const CString& csINIFolder, CList<INSTALL_APP_INFO>* pList);
    // One progress icon per "InstallApp" line of the local folder's INI files (repeats once);
    // always 0.
    DWORD SetupProgBarIcons(PROGBAR_ICON_DATA* pProgressIcons);
    // The install path's valid INI files' "InstallApp" lines; TRUE when some file gave any.
    BOOL GetInstallAppSectionListInfo(const CString& csInstallPath, CList<INSTALLAPP_SECTION_INFO>* pList);
    // No failed application install stops a device install: always 0.
    DWORD IsAbortDeviceInstallIfFailureCase(const CString& csInstallPath);
    // The folders of this product's programs that the INI file's "InstallApp" lines start.
    void GetInstallAppPaths(LPCSTR pszINIFileName, CStringList* pList);
    // How far up the local folder's "InstallApp" commands reach; the largest number of steps.
    DWORD GetInstallAppCopyDepthInfo(LPCSTR pszLocalPath, CList<INSTALL_APP_FOLDER_INFO>* pList);
    // The folders of the "InstallApp" commands of the install path's first INI file that has any;
    // TRUE when one had.
    BOOL GetInstallAppRedirect(SETUP_PARMS* pSetupParms, LPCSTR pszInstallPath, CStringList* pList);

    DWORD m_dwInstallAppRetVal;
    BOOL m_bInstallAppDeferred;
    BOOL m_bInitialized;
    BOOL m_bDeviceReEnabled;
    char m_szDriverPath[INI_TEXT_SIZE];
    char m_szDeviceID[INI_TEXT_SIZE];
    DWORD m_ClassType;
    char m_szNGENPath[INI_TEXT_SIZE];
    PROGBAR_ICON_DATA* m_pProgressIcons;
    char m_szLocalPath[INI_TEXT_SIZE];
    char m_szUninstallINIPath[INI_TEXT_SIZE];
    SETUP_PARMS* m_pSetupParms;
    char m_szUninstallerPath[INI_TEXT_SIZE];
    CStringList m_MyPaths;
    CString m_csISProductCode;
    CStringList m_ProcessedINIFiles;
    BOOL m_bVerifyIfProcessed;
    BOOL m_bInstallInfDone;
    CStringList m_InstallInfList;

protected:
    // ---- Directive sections and lines (../directives/DirectiveSections.cpp) ----
    // Each section that a directive of the install section names: every value of its key lines,
    // in order; without such a line the fallback chooses (DIRECTIVE_FALLBACK).
    void ForEachDirectiveSection(LPCSTR pszInstallSection, LPCSTR pszKey, DIRECTIVE_FALLBACK eFallback,
                                 const std::function<void(LPCSTR)>& visit);
    // Each line of the section whose key is pszKey, up to the first without field 1; the visitor
    // gets the line.
    void ForEachDirectiveLine(LPCSTR pszSection, LPCSTR pszKey, const std::function<void(INFCONTEXT&)>& visit);
    // TRUE when a relative path from a setup INI file has a ".." step (either slash), which could
    // lead out of the package's folder.
    static BOOL HasParentStep(LPCSTR pszRelativePath);

    // The run's PINI file: FALSE when none is named or the name is refused (logged); a name must
    // be a plain file name in the setup folder.
    BOOL GetPINIFilePath(CString& csPath);

    // InstallShield workarounds (../apps/KINIFileWorkarounds.cpp): the setup's folder with its trailing
    // backslash, its product cache folder (with its trailing backslash) and the 32-bit Program
    // Files folder; FALSE when the product GUID or the folder is not known.
    void GetISBaseFolder(LPCSTR pszRootPath, CString& csBaseFolder, CString& csSetupName);
    BOOL GetISProductFolder(const CString& csBaseFolder, CString& csProductFolder);
    static BOOL GetISProgramFilesFolder(CString& csFolder);
    // The task workaround for a line that creates a task from a definition: 1 once the task was
    // created without its delay, run, deleted and created again; 0 when the line starts as usual.
    DWORD RunTaskWithoutDelay(const CString& csExe, const CString& csArgs, DWORD dwFlags, DWORD dwStartAppTimeOut);

private:
    // ---- Install-app sections (../apps/InstallAppSections.cpp, AppLauncher.cpp, AppLineCommand.cpp,
    //      AppLineFollowUp.cpp) ----
    // TRUE when the section has an "InstallApp" line with a field 1.
    BOOL HasInstallAppLine(LPCSTR pszSection);
    // The install-app sections of the install section, in order, repeats kept: every field of its
    // "InstallApp" lines; else "InstallApp" for "TASKS"; else "<section>.InstallApp" when that has
    // a line; else "InstallApp". With bTasksOnly, only the first two rules hold.
    void CollectInstallAppSections(LPCSTR pszInstallSection, CStringList& sections, BOOL bTasksOnly = FALSE);
    // Opens the INI file in the engine's reader and reads its install section of the tag (NULL:
    // "TASKS"); FALSE when it cannot be opened or fails the type test of dwMode.
    BOOL OpenINIFileTasks(LPCSTR pszINIFileName, DWORD dwMode, LPSTR pszInstallSection, DWORD* pdwFlags,
                          LPCSTR pszSectionTag = NULL);
    // Each "InstallApp" line with a command of the sections, in order: the section, the line's
    // number and its command. The walk of a section ends at the first line without a command.
    typedef std::function<void(const CString& csSection, DWORD dwLine, LPCSTR pszCommand)> INSTALL_APP_VISIT;
    void ForEachInstallAppCommand(const CStringList& sections, const INSTALL_APP_VISIT& onCommand);
    // The same over the install-app sections of each file that opens in the mode.
    void ForEachInstallAppCommand(LPCSTR pszINIFileName, DWORD dwMode, const INSTALL_APP_VISIT& onCommand);
    // One line of an install-app section, from reading its fields to its follow-up; the section's
    // result so far is updated. FALSE when the section ends here.
    struct APP_LINE;
    struct APP_LINE_STATE;
    BOOL RunInstallAppLine(LPCSTR pszSection, LPCSTR pszKey, DWORD dwPassMode, DWORD dwLine, APP_LINE_STATE& state);
    // Steps of RunInstallAppLine.
    BOOL BuildAppCommand(APP_LINE& line, CString& csProgram, CString& csArgs, DWORD& dwFlags);
    void AddRemoveProductArguments(LPCSTR pszDisplayName, CString& csArgs);
    void AddOwnProgramArguments(const CString& csProgram, CString& csArgs, DWORD& dwFlags);
    BOOL IsCheckExeRunning(const APP_LINE& line, const CString& csProgram);
    BOOL IsDeferredForDeviceInstall(DWORD& dwFlags);
    DWORD FollowUpStart(APP_LINE& line, const CString& csProgram, const CString& csArgs, DWORD dwFlags,
                        DWORD dwExitCode);

    // ---- OEM INF copies of the INF install directive (../directives/InstallInfDirective.cpp) ----
    // The OEM INF files of the Windows INF folder, full paths, upper case.
    static void ListOEMInfFiles(CStringList& cslFiles);
    // After an INF install: the new OEM INF file that is a copy of the INF, recorded; new files
    // of other content are logged and left alone. Without a new copy, the one OEM INF already
    // published with the INF's text is recorded (its value replaces an earlier install's).
    void RecordOEMInfCopy(const _INSTALLINF_INFO& info);
    // Runs the work with the device's driver key opened for full access (NULL when the device has
    // none), closing it again afterwards; the work's result (INIFileSections.cpp).
    DWORD WithDriverKey(const std::function<DWORD(HKEY)>& fnWork);

    // ---- Per-INI install pipeline (INIFilePipeline.cpp, INIFolderPass.cpp) ----
    // With parameters: records the files for a later uninstall outside the application mode, and
    // in it only when one of the files writes an Add/Remove "UninstallString" of its own in the
    // section the pass runs (the tag's; NULL: TASKS).
    void SetRecordForUninstall(KStringList* pFiles, LPCSTR pszSectionTag);
    // With parameters, while the audio service holds its mutex: TRUE for the service's own file.
    BOOL IsLeftToAudioService(LPCSTR pszINIFileName);
    // After a file's directives, with parameters: its uninstall INI file, the MSI application-mode
    // marks, the application's binding to the device and the Add/Remove entries' size.
    void RecordInstalledFile(LPCSTR pszINIFileCopy, LPCSTR pszInstallSection);
    // Binds the application's Add/Remove entries (both roots) to the driver key of the run's device.
    void BindApplicationToDevice(LPCSTR pszDisplayName);
    // The installing user's profile path that the install engine recorded; FALSE when none.
    BOOL ReadInstallingUserPath(CString& csUserPath);
    // The value name with its system-profile part replaced by the user's path; FALSE when it has none.
    static BOOL GetUserProfileValueName(const CString& csValueName, const CString& csUserPath, CString& csNewValueName);
    // ---- Uninstall records (../uninstall/, ../AppUninstallEntries.cpp) ----
    // "EstimatedSize" of the running program's folder into the entry, in each view it exists in.
    static void WriteEntrySize(LPCSTR pszKey);
    // Deletes that value from each Add/Remove entry whose "UninstallString" the lines delete.
    void DeleteEntrySizes(KRegEntryList& delRegEntries);
    // The maker's folder under Program Files for this device ID.
    CString GetFallbackUninstallFolder();
    // Takes the folder as the uninstall-INI folder (created with bCreate); FALSE when it is too long.
    BOOL SetUninstallINIFolder(const CString& csFolder, BOOL bCreate);
    // The undo copy of the setup INI file, as UTF-16 with CR LF; FALSE (logged) when not written.
    BOOL WriteUndoCopy(LPCSTR pszINIFileName, const CString& csTarget);
    // Pass 2 of the replay for one uninstall INI file, open in the reader; the result bits it adds.
    DWORD ReplayUninstallINIFile(LPCSTR pszINIFileName, DWORD dwFlags, UNINSTALL_INI_DATA* pData);
    // Deletes the keys the section's registry lines of the root name when they are left empty.
    void DeleteEmptyRegKeys(LPCSTR pszInstallSection, LPCSTR pszRoot, HKEY hRoot);
    // Runs one entry's uninstall command; TRUE when it counts as done.
    BOOL RunEntryUninstaller(const CString& csRoot, const CString& csSubKey, DWORD* pdwRetFlags);

    // " -PNPID_FROM_RQI=" and the driver key's matching ID in double quotes; FALSE (logged) when the
    // value is no text or holds a double quote.
    BOOL GetMatchingDeviceIdArgument(CString& csArgument);
    // Reads SPDRP_DRIVER of the held device into m_szDriverPath; FALSE when it cannot.
    BOOL ReadDriverPath();
    // A Version key of the open file is present (any value).
    BOOL IsVersionKeyPresent(LPCSTR pszKey);
    // Adds a flag bit when the flag key reads as the text given (NULL: present with any value).
    void AddFlagWhen(LPCSTR pszInstallSection, LPCSTR pszKey, LPCSTR pszWanted, DWORD dwBit,
                     DWORD* pdwFlags);
    // The install section for a hardware ID of the open file; finds the device when none is held.
    BOOL MatchHardwareID(LPCSTR pszHardwareID, LPSTR pszInstallSection, BOOL bFindDevice);
};
