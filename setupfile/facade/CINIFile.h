// CINIFile: what the rest of the program holds of the setup-file engine: the engine pointed at
// one folder of setup INI files, with the readers of their setup-level sections ([YORSetupCfg],
// [FileCfg], [Service], [FLAGS], [SplashScreenCfg]) that configure a run.
//
// The members live in files by concern: facade/CINIFile.cpp (construction, the file check, the name
// readers), readers/YORSetupCfgReader.cpp, readers/TripleSectionReaders.cpp ([FileCfg] and
// [SplashScreenCfg]), readers/ServiceCfgReader.cpp and readers/ProfileSectionReaders.cpp
// ([FLAGS] and the plain profile readers of KINIFile), deviceini/ (the [DEVICE<n>] sections and
// the files generated for a device). The readers report nothing: a missing folder, file, section
// or key leaves its target as it was.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "setupfile/engine/KINIFile.h"

#include <windows.h>

// The sections the setup-level readers read.
#define INI_SECTION_YORSETUPCFG "YORSetupCfg"
#define INI_SECTION_YORSETUPCFG_AMD64 "YORSetupCfg.NTAMD64"
#define INI_SECTION_FILECFG "FileCfg"
#define INI_SECTION_SERVICE "Service"
#define INI_SECTION_SPLASHSCREENCFG "SplashScreenCfg"

// The three [FLAGS] values, in the order GetFlagsSectionParms fills them.
enum : int {
    INI_FLAGS_DISABLE_APPROLLBACK = 0,
    INI_FLAGS_DISABLE_LOGGING,
    INI_FLAGS_DISABLE_INSTALLAPP_SECTION,
    INI_FLAGS_COUNT
};

// The path that names no INI folder: the setup folder or the program's is taken instead.
#define INI_PATH_NONE "NOP"

class CINIFile : public KINIFile {
public:
    explicit CINIFile(const CString& csInstallPath);
    CINIFile();
    explicit CINIFile(SETUP_PARMS* pSetupParms);
    ~CINIFile() override;

    // Points the object at another INI folder (empty or INI_PATH_NONE: the setup folder of the
    // constructor's parameters, else the program's folder).
    void ReInitialize(const CString& csINIPath);
    // TRUE for a typed file or one accepted without a type, or while more than one progress icon
    // is held.
    BOOL CheckIfValidINIFile(DWORD dwFlags, LPCSTR pszINIFileName) override;
    LPCSTR GetINIPath() const { return m_szINIPath; }

    // ---- Setup-level readers ----
    // [YORSetupCfg] of every file of the INI folder, then on 64-bit Windows its
    // [YORSetupCfg.NTAMD64]: record fields and bits are set, switch texts appended to csCmdLine.
    void GetYORSetupCfgParms(CString& csCmdLine, SETUP_PARMS* pSetupParms);
    void GetYORSetupCfgSection(LPCSTR pszINIFile, LPCSTR pszSection, CString& csCmdLine,
                               SETUP_PARMS* pSetupParms);
    // FriendlyName, resp. YORNAME, of the first file of the folder (no trailing backslash) that
    // has it, without double quotes.
    void GetFriendlyName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms);
    void GetYORName(LPCSTR pszFolder, SETUP_PARMS* pSetupParms);
    static BOOL GetFriendlyNameFromFile(LPCSTR pszINIFile, CString& csName);
    static BOOL GetYORNameFromFile(LPCSTR pszINIFile, CString& csName);
    // [FileCfg] of every file of the INI folder; the last line of a key over all files wins.
    void GetFileCfgParms(FILE_CFG_PARMS* pFileCfgParms);
    // The "Service" lines of [Service] of every file of the INI folder, appended to the run's list.
    void GetServiceCfgParms(SETUP_PARMS* pSetupParms);
    // The three [FLAGS] values (INI_FLAG_NOT_GIVEN when absent) from every file of the folder (no
    // trailing backslash) and its sub-folders whose path holds ".INI"; a later entry wins.
    static void GetFlagsSectionParms(LPCSTR pszFolder, DWORD adwFlags[INI_FLAGS_COUNT]);
    // The splash time-outs of [SplashScreenCfg] of every file of the folder (ending with a
    // backslash), in milliseconds.
    static void GetSplashScreenCfgParms(LPCSTR pszFolder, SPLASH_CFG* pSplashCfg);

    // ---- Install-path lookup (engine/OSInstallPath.cpp) ----
    // pcsOSSectionTag = key, separator and the OS tag of m_OSPlatform ("DRIVER_10-64"; no tag for
    // platform code 0).
    void SetupOSTag(LPCSTR pszKey, LPCSTR pszSeparator, CString* pcsOSSectionTag);
    // Walks the "WIN" + OS tag keys of the running Windows, newest first within its bitness, and
    // appends the locations of the first key that yields any; the list's count.
    using KINIFile::GetOSInstallPath;
    int GetOSInstallPath(SETUP_PARMS* pSetupParms, const CString& csRootPath, INSTALL_PATH_LIST* pInstallPaths);
    // The first location's folder, with the setup folder (without its trailing backslash), resp.
    // the given folder, as root; FALSE, with the output untouched, when none resolves.
    BOOL GetOSInstallPath(SETUP_PARMS* pSetupParms, CString* pcsPath);
    BOOL GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, CString* pcsPath);
    // The same, copying the whole first location.
    BOOL GetOSInstallPath(SETUP_PARMS* pSetupParms, LPCSTR pszRootPath, _INSTALL_PATH_DATA* pLocation);

    // Appends the "STOPAPP" names of the section from every setup INI file of the INI folder;
    // the list's count.
    int GetStopApp(LPCSTR pszSection, CStringList* pcslStopApp);
    // Appends the close requests of the application folders of this product's programs that the
    // INI file's "InstallApp" lines start, the engine initialised for the device first.
    void GetCloseAppWindowParms(LPCSTR pszINIFileName, LPCSTR pszDeviceID, CList<_CLOSE_APP_WINDOW_DATA>* pList);

    // ---- Device-specific INI data (deviceini/) ----
    // Every file written here lies in a folder made fresh for the call in the Windows temporary
    // folder (administrators only, recorded for removal at the end of the run).
    //
    // Appends the upper-cased DEVICEID values of [DEVICE0], [DEVICE1], ... of the first file of the
    // INI folder that names any, and gives the path of its renumbered copy (which stays for
    // GetDeviceSpecificInstallInfo); the later files are not read. TRUE when IDs were found.
    BOOL GetDefinedDeviceIDS(CStringList* pDeviceIDs, CString* pcsINIFileName);
    // Fills the record from the first [DEVICE<n>] of the copy whose DEVICEID contains the device ID
    // or is contained in it, and from [DRIVER_<OS>]; then sets up the homologation file and writes
    // the application-install INI. The copy is deleted when it lies in a work folder of this run.
    // TRUE when a section matched.
    BOOL GetDeviceSpecificInstallInfo(CString& csINIFileName, CString& csDeviceID, SETUP_PARMS* pSetupParms,
                                      _DEVICE_INI_INSTALL_DATA* pDeviceINIInstallData);
    // Copies the INI file, in its own encoding, into a fresh work folder, each section headed
    // "[DEVICE]" numbered from 0 in file order; the path becomes the copy's. FALSE, the path
    // unchanged, when no copy was written.
    BOOL FixINIFileWA1(CString& csINIFileName);
    // Mode 0: writes the region INI of the homologation file (its lines under a [TASKS] header that
    // adds them and deletes the regions REGIONLIST leaves out); other modes: the package file's
    // full path. TRUE when csHomolFileName was set up.
    BOOL SetupHomolFile(_DEVICE_INI_INSTALL_DATA* pDeviceINIInstallData);
    // Writes the application-install INI whose [InstallApp] lines start the two companion setups.
    BOOL SetupInstallAppFile(_DEVICE_INI_INSTALL_DATA* pDeviceINIInstallData);
    // Installs the record's generated files on its device (then deletes them), or copies the country
    // file to the system folder and tells the driver; TRUE when a reboot is required.
    BOOL InstallMiscINIFiles(_DEVICE_INI_INSTALL_DATA* pDeviceINIInstallData);

    // Rewrites a file marked "DEVTYPE_INI_FILE=1" so that the marker line reads
    // "DEVTYPE_YOR_INI_FILE =1", in the file's own encoding and line ends, through a new copy that
    // replaces it in one step; a file without the marker, or any failure (logged), leaves it as it was.
    static void ConvertLegacyINIFile(LPCSTR pszINIFile);

    // ---- Stop lists (services/StopAndCloseLists.cpp) ----
    // Ends the processes that the section's "STOPAPP" names name exactly (never this process nor
    // the processes it runs under), each awaited for a bounded time.
    void StopAppsDefinedInINI(LPCSTR pszSection);

    // ---- Deferred starts (apps/DeferredStartReplay.cpp) ----
    // Starts, without waiting and in text order of their numbers, the programs recorded under the
    // deferred-start key (with a device ID, that device's matching ID goes to this product's own
    // programs), removes each group whether or not it started, binds or records the applications
    // that name an Add/Remove entry and waits for the asynchronous installs. TRUE when at least
    // one program was started; it asks for no restart.
    BOOL LaunchDeferStartAnApp(LPCSTR pszDeviceID);
    // Sorts the texts in place by case-sensitive text order ("10" before "2").
    static void SortStringList(CStringList* pList);

    // ---- UWP package lookup (apps/QvYORSvc.cpp) ----
    // Looks the installed package folder up and logs it; installs nothing. Always 0.
    static DWORD QvInstallUWP();

    // The "*.INI" files (not sub-folders) of a folder as upper-cased full paths, in listing order.
    static void GetINIFileSet(LPCSTR pszFolder, CStringList& files);
    // TRUE for a path that stays below the INI folder it is joined to: not empty, not absolute,
    // no drive, no ".." step. A refused one is logged with the key that gave it.
    static BOOL IsPackageRelativePath(LPCSTR pszKey, LPCSTR pszPath);
    // Resolves "\..\" steps of the path; the path changes only when the result differs.
    static void NormalizePath(CString* pcsPath);

    // ---- Add/Remove entries of applications (uninstall/UninstallStringWA.cpp) ----
    // Removes "-RUNFROMTEMP" from the uninstall command of every entry bound to the present
    // device, in both Uninstall roots (resp. in the one given), in the system's view; TRUE when one
    // was changed.
    BOOL DoUninstallStringWA(const CString& csDeviceID);
    BOOL DoUninstallStringWA(const CString& csDeviceID, LPCSTR pszRegUninstallPath);
    // ---- Flags operations (facade/FlagsOpsFacade.cpp) ----
    // Points the engine at the device (mode 0, no progress icons) and runs the flags operations of
    // the setup INI files at this co-installer status; the engine's result (always 0).
    using KINIFile::ProcessFlagsOpsINIFile;
    DWORD ProcessFlagsOpsINIFile(SETUP_PARMS* pSetupParms, CString csDeviceID, DWORD dwCoinstStatus);

    // ---- Action methods (facade/INIFile.cpp): each points the engine at the device, then runs one
    //      operation of it ----
    // The setup INI files of the folder for the device (tag NULL: "TASKS"); INI_FILES_INSTALLED
    // when one was installed, with INI_FILES_REBOOT when one asked for a restart. An abort reaches
    // the caller through the parameters' abort word.
    using KINIFile::InstallINIFiles;
    DWORD InstallINIFiles(LPCSTR pszDeviceID, LPCSTR pszINIPath, PROGBAR_ICON_DATA* pProgressIcons,
                          LPCSTR pszSectionTag, DWORD dwAppPassMode);
    // The firmware directives of the folder's setup INI files for the device.
    using KINIFile::InstallDirectiveUpgradeFW;
    BOOL InstallDirectiveUpgradeFW(LPCSTR pszDeviceID, LPCSTR pszINIPath, PROGBAR_ICON_DATA* pProgressIcons,
                                   LPCSTR pszSection);
    // The replay of the device's uninstall INI files; the flags serve as the start mode as well
    // (INI_INIT_ANY_DEVICE: the device need not be present). The engine's result flags.
    using KINIFile::UninstallINIFiles;
    DWORD UninstallINIFiles(LPCSTR pszDeviceID, DWORD dwFlags, UNINSTALL_INI_DATA* pUninstallData);
    // Refreshes an open Add/Remove Programs window after a pause; the engine is not started.
    void RefreshAddRemovePrograms();
    using KINIFile::SetupProgBarIcons;
    DWORD SetupProgBarIcons(LPCSTR pszDeviceID, PROGBAR_ICON_DATA* pProgressIcons);
    // A registry-operations file for the device; TRUE when its section was applied.
    using KINIFile::InstallSingleINIFile;
    BOOL InstallSingleINIFile(LPCSTR pszDeviceID, LPCSTR pszINIFileName);
    // The MSI application-mode uninstall over both Add/Remove roots; always TRUE.
    BOOL UninstallMSIApps();
    // The application lines of the folder's setup INI files for the device, resp. for no device
    // (INI_DEVICE_ID_NONE); TRUE when the list is not empty.
    BOOL GetAllInstallAppSectionInfo(const CString& csDeviceID, const CString& csINIPath,
                                     CList<INSTALL_APP_INFO>* pList);
    BOOL GetAllInstallAppSectionInfo(const CString& csINIPath, CList<INSTALL_APP_INFO>* pList);
    // Whether a failed application install stops the device install, with the given parameters.
    DWORD IsInstallCriteriaMet(SETUP_PARMS* pSetupParms, const CString& csDeviceID, const CString& csInstallPath);

    DWORD m_OSPlatform;
    char m_szINIPath[INI_TEXT_SIZE];
    SETUP_PARMS* m_pInitSetupParms;

private:
    // Copies the country file (a plain file name) into the native system folder and, once it is
    // there, writes "COPY_CTY" and "CtyFileName" in the held device's driver key. FALSE, logged,
    // when the copy or a value failed.
    BOOL InstallCountryFile(const CString& csCountryFile);
};
