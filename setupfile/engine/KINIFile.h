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
// INIFileSections.cpp (section processing) and ../readers/ (the plain profile-section readers).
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
#include "setupfile/CAddRmv.h"
#include "setupfile/CCabFile.h"
#include "setupfile/CINICustomFile.h"
#include "setupfile/CShortCut.h"
#include "setupfile/CVistaWaveRT.h"
#include "setupfile/KINIAudio.h"
#include "setupfile/KINIModem.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "setupfile/directives/InstallInfInfo.h"
#include "setupfile/engine/INIFileCodes.h"

#include <functional>

#include <windows.h>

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

    // ---- Close requests (../StopAndCloseLists.cpp) ----
    // Appends a record for each "SM" (by process name) and then each "SWTM" (by window title)
    // value of the [YORSetupCfg] COMMAND_LINE of every "*.INI" file of the folder, in listing order.
    void GetSendMessageParms(LPCSTR pszInstallAppPath, CList<_CLOSE_APP_WINDOW_DATA>* pList);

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

private:
    // ---- OEM INF copies of the INF install directive (../directives/InstallInfDirective.cpp) ----
    // The OEM INF files of the Windows INF folder, full paths, upper case.
    static void ListOEMInfFiles(CStringList& cslFiles);
    // After an INF install: the new OEM INF file that is a copy of the INF, recorded; new files
    // of other content are logged and left alone.
    void RecordOEMInfCopy(const _INSTALLINF_INFO& info);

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
