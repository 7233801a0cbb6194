// CINIFile: what the rest of the program holds of the setup-file engine: the engine pointed at
// one folder of setup INI files, with the readers of their setup-level sections ([YORSetupCfg],
// [FileCfg], [Service], [FLAGS], [SplashScreenCfg]) that configure a run.
//
// The members live in files by concern: CINIFile.cpp (construction, the file check, the name
// readers), readers/YORSetupCfgReader.cpp, readers/TripleSectionReaders.cpp ([FileCfg] and
// [SplashScreenCfg]), readers/ServiceCfgReader.cpp and readers/ProfileSectionReaders.cpp
// ([FLAGS] and the plain profile readers of KINIFile). The readers report nothing: a missing
// folder, file, section or key leaves its target as it was.
#pragma once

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

    // ---- Install-path lookup (OSInstallPath.cpp) ----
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

    // Rewrites a file marked "DEVTYPE_INI_FILE=1" so that the marker line reads
    // "DEVTYPE_YOR_INI_FILE =1", in the file's own encoding and line ends, through a new copy that
    // replaces it in one step; a file without the marker, or any failure (logged), leaves it as it was.
    static void ConvertLegacyINIFile(LPCSTR pszINIFile);

    // The "*.INI" files (not sub-folders) of a folder as upper-cased full paths, in listing order.
    static void GetINIFileSet(LPCSTR pszFolder, CStringList& files);
    // TRUE for a path that stays below the INI folder it is joined to: not empty, not absolute,
    // no drive, no ".." step. A refused one is logged with the key that gave it.
    static BOOL IsPackageRelativePath(LPCSTR pszKey, LPCSTR pszPath);
    // Resolves "\..\" steps of the path; the path changes only when the result differs.
    static void NormalizePath(CString* pcsPath);

    DWORD m_OSPlatform;
    char m_szINIPath[INI_TEXT_SIZE];
    SETUP_PARMS* m_pInitSetupParms;
};
