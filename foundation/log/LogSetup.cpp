// The run log's set-up for one run (its flags and the place of its file) and the copy of the
// finished log. Like the rest of the log writer this writes no log lines of its own.
#include "foundation/log/Logger.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogSetup.h"
#include "foundation/system/SystemFolders.h"

#include <shlobj.h>

namespace {

// The last one or two folder names of a folder path ("C:\A\B\" gives "B", or "A\B" for two
// levels). A drive is no folder name: "C:\B\" gives "B" in both cases, "C:\" nothing.
CString ProgramFolderSubPath(LPCSTR pszProgramFolder, BOOL bTwoLevels)
{
    CString csFolder(pszProgramFolder);
    csFolder.TrimRight('\\');
    CString csNames[2];
    int nNames = 0;
    while (nNames < (bTwoLevels ? 2 : 1)) {
        int nLast = csFolder.ReverseFind('\\');
        CString csName = csFolder.Mid(nLast + 1);
        if (nLast < 0 || csName.IsEmpty() || csName.Find(':') >= 0)
            break;
        csNames[nNames++] = csName;
        csFolder = csFolder.Left(nLast);
    }
    if (nNames == 2)
        return csNames[1] + "\\" + csNames[0];
    return nNames == 1 ? csNames[0] : CString();
}

// Deletes a file without the escalations of the file operations: the log's own path never ends
// programs, takes ownership or waits for a restart. It goes through the folders that were just
// checked, held from the drive down, so a link put on the way since leads nowhere.
void DeletePlainFile(const CString& csPath)
{
    CString csRefusedAt;
    DeleteFileWithoutFollowing(csPath, -1, csRefusedAt);
}

} // namespace

BOOL GetCommonAppDataFolder(CString& csFolder)
{
    char szFolder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, szFolder)))
        return FALSE;
    csFolder = szFolder;
    csFolder.TrimRight('\\');
    return !csFolder.IsEmpty();
}

void Logger::Init(LPCSTR pszLogName, const LOG_INIT_PARMS& parms)
{
    m_bDetail = parms.bDetailLog ? TRUE : FALSE;
    m_dwMode = parms.bInstallMode ? LOG_MODE_INSTALL : LOG_MODE_UNINSTALL;
    m_bTwoLevel = (parms.b32To64Mode && parms.bFromRQI) ? TRUE : FALSE;
    if (pszLogName == NULL)
        return;

    char szProgramFolder[MAX_PATH] = {};
    if (m_csProgramFolder.IsEmpty() || m_csProgramFolder.GetLength() >= MAX_PATH)
        GetModuleFolder(szProgramFolder, FALSE);
    else
        lstrcpynA(szProgramFolder, m_csProgramFolder, MAX_PATH);
    CString csName(pszLogName);
    // A name with a colon is a full path, wherever the log would go otherwise.
    BOOL bFullPath = csName.Find(':') >= 0;
    CString csPath;
    if (parms.bCommonAppDataLog) {
        m_bProgramData = TRUE;
        DWORD dwPlacement = (parms.bRootInstance ? LOG_PLACE_ROOT_INSTANCE : 0) | (parms.bFromRQI ? LOG_PLACE_FROM_RQI : 0);
        csPath = bFullPath ? csName : BuildLogFilePath(szProgramFolder, pszLogName, dwPlacement);
    } else {
        m_bProgramData = FALSE;
        csPath = bFullPath ? csName : CString(szProgramFolder) + csName;
    }
    SetLogPath(csPath);
    CreateLogFile();
}

CString Logger::BuildLogFilePath(LPCSTR pszProgramFolder, LPCSTR pszLogName, DWORD dwPlacement)
{
    CString csFolder;
    GetCommonAppDataFolder(csFolder);
    // Any user may create folders in ProgramData: the program's folder there counts only when it
    // is administrators' own and nothing on the way to the log leads elsewhere.
    const CString csRoot = csFolder + LOG_FOLDER_ROOT;
    if (m_dwMode == LOG_MODE_INSTALL)
        csFolder += LOG_FOLDER_INSTALL;
    else if (m_dwMode == LOG_MODE_UNINSTALL)
        csFolder += LOG_FOLDER_UNINSTALL;

    CString csPath;
    if ((dwPlacement & LOG_PLACE_ROOT_INSTANCE) && !(dwPlacement & LOG_PLACE_FROM_RQI)) {
        csPath = csFolder + "\\" + pszLogName;
    } else {
        CString csSubPath = ProgramFolderSubPath(pszProgramFolder, m_bTwoLevel);
        csPath = csFolder + "\\";
        if (!csSubPath.IsEmpty())
            csPath += csSubPath + "\\";
        csPath += pszLogName;
    }
    if (!SecureAdminOnlyFolder(csRoot, csPath))
        return CString();
    DeletePlainFile(csPath);
    CFileUtils().CreateParentFolder(csPath);
    return csPath;
}

void Logger::CopyLogFile(LPCSTR pszTargetPath)
{
    if (pszTargetPath == NULL || *pszTargetPath == '\0' || m_csLogPath.IsEmpty())
        return;
    // A relative target lies beside the log, never in whatever folder the run was started from (a
    // download folder others can write to).
    CString csTarget(pszTargetPath);
    csTarget.Replace('/', '\\');
    const BOOL bRooted = (csTarget.GetLength() >= 3 && csTarget[1] == ':' && csTarget[2] == '\\') || csTarget.Left(2) == "\\\\";
    if (!bRooted) {
        csTarget.TrimLeft('\\');
        csTarget = FolderOf(m_csLogPath) + "\\" + csTarget;
    }
    // A plain copy through the held walk: the target is where the caller asked for the log, nothing
    // that runs from it is ended to make room, and no link on the way leads it elsewhere.
    HeldCopyFile(m_csLogPath, csTarget, FALSE, TRUE);
}
