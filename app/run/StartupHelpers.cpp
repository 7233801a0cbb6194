// The application object's small start-up helpers: the optional patch library, the marks that keep
// Windows from questioning the program, the rights check and the count of running instances.
#include "app/CSetupApp.h"

#include "app/archive/OwnProgramFile.h"
#include "app/cmdline/CopyFolderSwitches.h"
#include "app/dialogs/SetupResources.h"
#include "app/run/AdminOnlyCopyRun.h"
#include "app/run/CopyRunRules.h"
#include "foundation/core/LoadStringLang.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyLibrary.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"

namespace {

#define PATCH_LIBRARY_NAME "YORPTCH.DLL"
#define PATCH_EXPORT_NAME "RunSetupAppEx"
typedef int (*PFN_RUN_SETUP_APP_EX)(const char* pszCommandLine);
#define COMPAT_PERSISTED_KEY \
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted"
constexpr DWORD COMPAT_PERSISTED_HANDLED = 1;
#define ZONE_STREAM_SUFFIX ":Zone.Identifier"
#define EXECUTABLE_EXTENSION ".EXE"

CString LoadText(HINSTANCE hInstance, UINT uID, WORD wLangID)
{
    WCHAR szText[LOAD_STRING_LANG_MAX_CHARS] = {};
    LoadStringLang(hInstance, uID, wLangID, szText);
    char szNarrow[LOAD_STRING_LANG_MAX_CHARS * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, szText, -1, szNarrow, sizeof(szNarrow), NULL, NULL);
    return CString(szNarrow);
}

// The download marks of the executables in the folder (ending in a backslash) and its
// sub-folders. A link (a junction, a symbolic link) is never followed: it may lead out of the
// package to files that are none of its business.
void ClearDownloadMarks(const CString& csFolder)
{
    LOG_SCOPE("ClearDownloadMarks : %s", csFolder.GetString());
    WIN32_FIND_DATAA found = {};
    CFindHandle hFind(FindFirstFileA(csFolder + "*", &found));
    if (!hFind.IsValid())
        return;
    CFileUtils fu;
    const int nExtension = static_cast<int>(sizeof(EXECUTABLE_EXTENSION) - 1);
    do {
        const CString csName(found.cFileName);
        if (csName == "." || csName == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        CString csPath = csFolder + csName;
        csPath.MakeUpper();
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ClearDownloadMarks(csPath + "\\");
            continue;
        }
        const int nFound = csPath.Find(EXECUTABLE_EXTENSION);
        if (nFound < 0 || nFound != csPath.GetLength() - nExtension)
            continue;
        const CString csStream = csPath + ZONE_STREAM_SUFFIX;
        if (GetFileAttributesA(csStream) == INVALID_FILE_ATTRIBUTES)
            continue;
        fu.DeleteZoneIdentifier(csPath);
        if (GetFileAttributesA(csStream) == INVALID_FILE_ATTRIBUTES)
            _log.Detail("csFileName: %s", csPath.GetString());
    } while (FindNextFileA(hFind.Get(), &found));
}

} // namespace

BOOL IsProcessUserAdmin()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID pAdmins = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &pAdmins))
        return FALSE;
    CSidHandle admins(pAdmins);
    BOOL bMember = FALSE;
    if (!CheckTokenMembership(NULL, admins.Get(), &bMember))
        bMember = FALSE;
    return bMember;
}

int ShowRightsMessageBox(LPCSTR pszText, LPCSTR pszCaption)
{
    return MessageBoxA(NULL, pszText, pszCaption, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CSetupApp::IsUserAdmin()
{
    return m_pfnIsProcessUserAdmin();
}

BOOL CSetupApp::CheckRunRights()
{
    SETUP_PARMS& sp = m_SetupParms;
    if (!(sp.dwMode & (INSTALL_MODE | UNINSTALL_MODE)) || IsUserAdmin())
        return TRUE;
    LOG_SCOPE("CSetupApp::CheckRunRights");
    _log.Detail("Error: User not set for Admin rights");
    if (!(sp.dwMode & SILENT_MODE) || (sp.dwSetupConfig & ADMIN_WARNING_BOX)) {
        const UINT uText = (sp.dwMode & INSTALL_MODE) ? IDS_ADMIN_RIGHTS_INSTALL : IDS_ADMIN_RIGHTS_UNINSTALL;
        const WORD wLangID = static_cast<WORD>(sp.wLangID);
        m_pfnRightsMessageBox(LoadText(sp.hResInstance, uText, wLangID), LoadText(sp.hResInstance, IDS_WARNING, wLangID));
    }
    sp.nISResultCode = IS_RESULT_NO_ADMIN_RIGHTS;
    return FALSE;
}

void CSetupApp::ShowRunWarning(LPCSTR pszText)
{
    const SETUP_PARMS& sp = m_SetupParms;
    m_pfnRightsMessageBox(pszText, LoadText(sp.hResInstance, IDS_WARNING, static_cast<WORD>(sp.wLangID)));
}

BOOL CSetupApp::RunPatchCode(LPCSTR pszCmdLine)
{
    LOG_SCOPE("CSetupApp::RunPatchCode : pszCommandLine = %s", pszCmdLine);
    BOOL bTookOver = FALSE;
    // The copy's folder carries a patch library only as data of a package to be built: it came
    // from a folder others can change.
    if (!ReadsLaunchFolder() || !m_csStartedAs.IsEmpty()) {
        // The folder a package was started from is anyone's (a browser's download folder): a library
        // found there would run inside the elevated program before the package is even extracted.
        // The extracted package's installer takes one from its own folder.
        _log.Detail("no library is loaded from the folder the program was started from");
        _log.Exit("CSetupApp::RunPatchCode : %d", bTookOver);
        return bTookOver;
    }
    const CString csLibrary = CString(m_SetupParms.szSetupSrcDir) + PATCH_LIBRARY_NAME;
    CFileUtils fu;
    // By its full path in the program's folder only; what it loads in turn comes from the system
    // folder (the process's search is restricted to it).
    HMODULE hPatch = fu.IsFileExist(csLibrary) ? LoadAdminOnlyLibrary(csLibrary) : NULL;
    if (hPatch != NULL) {
        auto pfnRun = reinterpret_cast<PFN_RUN_SETUP_APP_EX>(GetProcAddress(hPatch, PATCH_EXPORT_NAME));
        if (pfnRun != NULL) {
            m_SetupParms.nRetVal = static_cast<DWORD>(pfnRun(pszCmdLine));
            bTookOver = TRUE;
        }
    }
    _log.Exit("CSetupApp::RunPatchCode : %d", bTookOver);
    return bTookOver;
}

BOOL CSetupApp::RunsInPlaceFromOpenFolder(DWORD dwMode) const
{
    // An unpacked package's folder is its package, and anyone may have put files there or may
    // change them while the run reads them: every run of it goes from a copy.
    if (!m_bPackedProgram)
        return FALSE;
    // A packed program reads its archive alone on the road that extracts it; every other run of
    // it (an uninstall, a restore, the single jobs, the callers' checks, a package built from the
    // folder's files) would read the folder.
    return (dwMode & INSTALL_SELF_EXTRACT_MODE) &&
           !(dwMode & (CHECK_VERSION_MODE | VERIFY_HW_PLUGGEDIN_MODE | SELF_DELETE_COPY_MODE | COMPRESS_MODE));
}

void CSetupApp::RunFromOpenFolder()
{
    LOG_SCOPE("CSetupApp::RunFromOpenFolder");
    m_bOpenFolder = !IsInsideAdminOnlyTree(m_csProgramPath);
    // Taken in every run, so that it never passes on; it counts only in a copy that lies where
    // the copy is made.
    CString csRemoved;
    const CString csOrigin = TakeAdminOnlyCopyOrigin(m_csProgramPath, &csRemoved);
    if (!m_bOpenFolder) {
        m_csStartedAs = csOrigin;
        m_csEndedCopiesRemoved = csRemoved;
    }
    if (!m_csStartedAs.IsEmpty()) {
        // What the run leaves for the user (its logs, a built package, the result files) goes
        // where the program it stands in for would leave it: this folder goes when the run ends.
        const CString csStartedFrom = m_csStartedAs.Left(m_csStartedAs.ReverseFind('\\') + 1);
        m_SetupParms.csStartedFromFolder = csStartedFrom;
        m_csISProgramFolder = csStartedFrom;
        GetLogger()->SetProgramFolder(csStartedFrom);
        // The update-package log's relative name follows the run log's.
        GetUpdateLogger()->SetProgramFolder(csStartedFrom);
        // An unpacked package is its folder, which the copy carries: the line's folders inside it
        // are the copy's.
        if (!m_bPackedProgram)
            MapFolderSwitchesToCopy(m_csCmdLine, csStartedFrom,
                                    m_csProgramPath.Left(m_csProgramPath.ReverseFind('\\') + 1));
        TakeCopyRunRules(m_csProgramPath, m_bPackedProgram);
    }
    DWORD dwMode = 0;
    if (m_bOpenFolder) {
        // The line as the run reads it, before anything of the folder could add to it.
        CString csLine = m_csCmdLine;
        NormalizeCommandLine(csLine);
        dwMode = ReadRunMode(csLine);
        m_bRunsFromCopy = !RunsInPlaceFromOpenFolder(dwMode);
    }
    // A package that cannot hold its own file has no file to copy: its run fails.
    if (m_bRunsFromCopy && !m_bPackageUnheld) {
        // A packed program carries its package; an unpacked one is its folder, which an uninstall
        // needs none of (a pre-install's uninstall is told where its packages are instead).
        // A package built from the folder takes every file of it, or none is built.
        const BOOL bAlone = m_bPackedProgram || (dwMode & UNINSTALL_MODE);
        const ADMIN_ONLY_COPY_CONTENT eContent = bAlone                       ? ADMIN_ONLY_COPY_PROGRAM_ALONE
                                                 : (dwMode & COMPRESS_MODE) ? ADMIN_ONLY_COPY_PACKAGE_TO_BUILD
                                                                            : ADMIN_ONLY_COPY_WITH_PACKAGE;
        m_bRanFromCopy = RunFromAdminOnlyCopy(GetOwnProgramFile(), m_csProgramPath, m_csCmdLine, eContent,
                                              &m_dwCopyExitCode, &m_csCopyLeftOut);
        m_bCopyFailed = !m_bRanFromCopy;
    }
    _log.Exit("CSetupApp::RunFromOpenFolder : m_bOpenFolder = %d, m_bRunsFromCopy = %d, m_bRanFromCopy = %d",
              m_bOpenFolder, m_bRunsFromCopy, m_bRanFromCopy);
}

void CSetupApp::SetPersistedAppCompatFlag()
{
    // The compatibility assistant watches the program the user started: a run from the copy marks
    // that one, not the copy, whose folder goes when the run ends.
    const CString& csProgram = m_csStartedAs.IsEmpty() ? m_csProgramPath : m_csStartedAs;
    CRegistryKey key(HKEY_CURRENT_USER, GetSystemKeyView());
    key.CreateKey(COMPAT_PERSISTED_KEY);
    key.WriteValue(COMPAT_PERSISTED_KEY, csProgram, &COMPAT_PERSISTED_HANDLED, REG_DWORD, sizeof(DWORD));
}

void CSetupApp::DoBlockedFilesWorkAround()
{
    LOG_SCOPE("CSetupApp::DoBlockedFilesWorkAround");
    // A packed program's folder holds none of the package's files (its own installer, once
    // extracted, clears its folder's marks).
    if (ReadsLaunchFolder())
        ClearDownloadMarks(CString(m_SetupParms.szSetupSrcDir));
    _log.Exit("CSetupApp::DoBlockedFilesWorkAround");
}

BOOL CSetupApp::IsLastYORRunning()
{
    LOG_SCOPE("CSetupApp::IsLastYORRunning");
    CFileUtils fu;
    const BOOL bLast = fu.NumberOfYORInstancesRunning() == 1;
    _log.Exit("CSetupApp::IsLastYOR: IsLastYORRunning=%d", bLast);
    return bLast;
}
