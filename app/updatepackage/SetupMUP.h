// The conventions of computer makers' update frameworks ("-MUP"): their options in "V" switches,
// their exit codes, the plain update log, the extraction of the package's driver folders into the
// framework's folder tree with the INI correction that keeps application lines working there, and
// the clean-up after an update-package uninstall.
#pragma once

#include "foundation/core/KRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "install/package/UpdatePackageExtract.h"
#include "setupfile/apps/InstallAppRecords.h"

#include <windows.h>

// The framework's options inside a "V" switch, each written NAME=value.
#define MUP_V_SWITCH "V"
#define MUP_KEYWORD_EXTRACTDRIVERS "EXTRACTDRIVERS"
#define MUP_KEYWORD_FORCE "FORCE"
#define MUP_KEYWORD_LOGFILE "LOGFILE"
// The values of FORCE that set MUP_FORCE (without regard to case).
#define MUP_FORCE_TRUE "TRUE"
#define MUP_FORCE_ONE "1"

// The update log's fixed lines.
#define MUP_LOG_STARTED "===============> Update Package application started <===============\n"
#define MUP_LOG_RULE "====================================================================\n"
#define MUP_LOG_COMPLETE "Execution complete\n"
#define MUP_LOG_UPDATE_RESULT "=========================> Update Result <==========================\n"
// The pause before the "Date:" line.
constexpr DWORD MUP_LOG_DATE_PAUSE_MS = 100;

// Values under the parameter key that the framework's launcher leaves for the "Command:" line.
#define MUP_ORIGINAL_PATH_VALUE "OriginalPath"
#define MUP_ORIGINAL_CMDLINE_VALUE "OriginalCmdLine"

// The sections of the setup INI files that name the folders to extract.
#define MUP_INSTALL_PATH_SECTION "INSTALL_PATH"
#define MUP_EXTRACT_PATHS_SECTION "MUP_EXTRACTDRIVERS_PATHS"
// A [MUP_EXTRACTDRIVERS_PATHS] source that names the whole extracted package.
#define MUP_WHOLE_PACKAGE_SOURCE "*"

// The framework's default log of a package: the Windows drive, this folder, the program's name
// and ".log".
#define MUP_DEFAULT_LOG_FOLDER "Maro\\UpdatePackage\\log\\"
#define MUP_DEFAULT_LOG_EXTENSION ".log"
// Where the clean-up reads the Program Files folder (both keys, the program's own view).
#define MUP_CURRENT_VERSION_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define MUP_CURRENT_VERSION_WOW_KEY "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"
#define MUP_PROGRAM_FILES_VALUE "ProgramFilesDir"

// One [INSTALL_PATH] key of the package and the framework's folder for that Windows.
struct MUP_OS_FOLDER {
    const char* pszInstallPathKey;
    const char* pszDestination;
};
extern const MUP_OS_FOLDER g_MUPOSFolders[];
extern const int g_nMUPOSFolders;

// The extraction steps for the install engine's package mode, each on a short-lived CSetupMUP
// of the record.
const MUP_EXTRACT_ACCESS& GetMUPExtractAccess();

class CSetupMUP {
public:
    CSetupMUP() = default;
    explicit CSetupMUP(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms) {}
    // The clean-up after an update-package uninstall (CleanUpAfterUninstall).
    ~CSetupMUP();
    CSetupMUP(const CSetupMUP&) = delete;
    CSetupMUP& operator=(const CSetupMUP&) = delete;

    void SetSetupParms(SETUP_PARMS* pSetupParms) { m_pSetupParms = pSetupParms; }

    // ---- Exit codes and the update log (SetupMUP.cpp) ----

    // The framework's code of a result word (MUPExitCodes.h); uses no record.
    int TranslateRetVal(int nRetVal);
    // Writes the code's result text to the update log when update logging is on.
    void LogResult(int nRetVal);
    // Starts the update log when the run is in update-package mode and a log file was named.
    void StartLog(SETUP_PARMS* pSetupParms);
    // Deletes the framework's default log of this package and the maker's emptied Program Files
    // folders, once, after an update-package uninstall that removed a device. Done by the
    // destructor; an owner whose record dies before its CSetupMUP part calls it earlier.
    void CleanUpAfterUninstall();

    // ---- The "V" switches (SetupMUPOptions.cpp) ----

    // In update-package mode, takes every "V" switch out of the command line and applies its
    // keywords to the record; otherwise leaves the line as it is.
    void GetMUPCmdLineParms(CString& csCmdLine);
    // The value of the first keyword of that name in a "V" switch's text (NAME, blanks, "=",
    // value); the value ends where the next known keyword begins and is trimmed, and enclosing
    // double quotes are removed. FALSE when the keyword is not there.
    static BOOL GetKeywordValue(const CString& csText, LPCSTR pszKeyword, CString& csValue);
    // TRUE when from nPos one or more blanks lead to a known keyword written NAME=.
    static BOOL IsKeywordFollowing(const CString& csText, int nPos);

    // ---- Extraction to the framework's folders (SetupMUPExtract.cpp) ----

    BOOL ExtractDriversToPaths(const CString& csSourceRoot, const CString& csDestRoot, const CString& csProdCode);
    BOOL CopyExtractPaths(const CString& csSourceRoot, const CString& csDestRoot);
    BOOL GetMUPExtractPaths(const CString& csFolder, KStringTripleList* pkINFSectionDataList);
    BOOL GetMUPExtractPathsFromINI(const CString& csFolder, KStringTripleList* pkINFSectionDataList);
    void CopyFolderFiles(const CString& csSourceFolder, const CString& csDestFolder);
    // A folder relative to a root, joined to it: refused (FALSE) when it could lead out of the
    // root: "..", a drive or other colon, a leading backslash or slash.
    static BOOL JoinRelativeFolder(const CString& csRoot, const CString& csRelative, CString& csJoined);

    // ---- The INI correction (SetupMUPIniCorrection.cpp) ----

    // Rewrites the entry's INI file so that its application line names the application folder
    // below the extracted driver folder. TRUE when the file had a line and was rewritten.
    BOOL CorrectINIFile(const INSTALL_APP_INFO* pEntry);
    // TRUE when both texts are equal without double quotes, blanks, tabs, CR and LF, ignoring case.
    static BOOL IsSameLineValue(const CString& csFirst, const CString& csSecond);
    // One line of an INI file corrected for the entry (the correction's rule, without the file).
    static CString CorrectINILine(const CString& csLine, const INSTALL_APP_INFO& entry);

protected:
    SETUP_PARMS* m_pSetupParms = nullptr;
};
