// Read-only questions about the "InstallApp" lines of a folder's setup INI files: which lines and
// folders there are, how far up their commands reach, which icons the progress dialog shows, and
// where this product's own programs lie.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "setupfile/apps/AppLaunchCodes.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// The command's leading folder: with "..\" steps up to the first folder below the last of them,
// else its first folder; INSTALL_APP_NO_TOP_FOLDER without a folder.
CString TopFolder(const CString& csCommand)
{
    // Traced for "..\..\Apps\Driver\Setup.exe": the folder is "..\..\Apps\Driver", the last step
    // up starts at 3, the search for a backslash from 6 finds the one at 10, and the result is
    // "..\..\Apps". "Apps\Driver\Setup.exe" gives "Apps".
    const int nLast = csCommand.ReverseFind('\\');
    if (nLast <= 0) {
        return INSTALL_APP_NO_TOP_FOLDER;
    }
    const CString csFolder = csCommand.Left(nLast);
    // The last "..\" step of the folder (the folder itself may end in "..").
    const CString csWithSlash = csFolder + "\\";
    int nLastUp = -1;
    for (int n = csWithSlash.Find("..\\"); n >= 0; n = csWithSlash.Find("..\\", n + 1)) {
        nLastUp = n;
    }
    const int nEnd = csFolder.Find('\\', nLastUp < 0 ? 0 : nLastUp + 3);
    return nEnd < 0 ? csFolder : csFolder.Left(nEnd);
}

} // namespace

// Appends one record for each command of each INI file in the folder. The result tells whether the
// list holds anything at the end, so entries the caller left in it count too; pass an empty list
// to learn about this folder alone.
BOOL KINIFile::GetAllInstallAppSectionInfo(const CString& csINIFolder, CList<INSTALL_APP_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetAllInstallAppSectionInfo : csINIFolder = %s", csINIFolder.GetString());
    if (!m_bInitialized) {
        _log.Failure("the engine is not initialised");
        return FALSE;
    }
    // m_pSetupParms may be NULL; the mode is then 0, as it is without MUP_MODE.
    const DWORD dwMode =
        m_pSetupParms != NULL && (m_pSetupParms->dwMode & MUP_MODE) ? INI_INFO_ACCEPT_UNTYPED : 0;
    KStringList files;
    LocateINIFileNames(csINIFolder, &files);
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszFile = files.GetNext(pos);
        ForEachInstallAppCommand(pszFile, dwMode, [&](const CString& csSection, DWORD, LPCSTR pszCommand) {
            char szLine[INF_FIELD_SIZE] = {};
            // The whole line is fetched by its section and its command text, not by its index.
            // szLine is cleared for each command, so no text is carried over from the line before.
            GetLineTextWhere(csSection, pszCommand, APP_FIELD_COMMAND, szLine, sizeof szLine);
            INSTALL_APP_INFO info;
            info.csText[INSTALL_APP_INFO_INI_PATH] = pszFile;
            info.csText[INSTALL_APP_INFO_SECTION] = csSection;
            info.csText[INSTALL_APP_INFO_LINE_TEXT] = szLine;
            info.csText[INSTALL_APP_INFO_COMMAND] = pszCommand;
            info.csText[INSTALL_APP_INFO_TOP_FOLDER] = TopFolder(pszCommand);
            pList->AddTail(info);
        });
    }
    _log.Exit("KINIFile::GetAllInstallAppSectionInfo : pcslInstallAppInfo->GetCount() = %d", (int)pList->GetCount());
    return pList->GetCount() != 0;
}

// Adds the icons of the folder's application lines to the caller's table, behind the entries
// already counted in nIconFileCnt. The return value is 0 in every case, so the outcome has to be
// read from the record.
DWORD KINIFile::SetupProgBarIcons(PROGBAR_ICON_DATA* pProgressIcons)
{
    LOG_SCOPE("KINIFile::SetupProgBarIcons");
    if (!m_bInitialized || pProgressIcons == NULL) {
        _log.Failure("the engine is not initialised, or no icon record");
        return 0;
    }
    CString csLocal(m_szLocalPath);
    // Cuts the path at its last backslash, so "C:\Drv\" becomes "C:\Drv" and the icon paths below
    // can add their own separator. A path without a backslash is kept whole.
    csLocal = csLocal.Left(csLocal.ReverseFind('\\') < 0 ? csLocal.GetLength() : csLocal.ReverseFind('\\'));
    KStringList files;
    LocateINIFileNames(csLocal, &files);
    BOOL bFullNoted = FALSE;
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszFile = files.GetNext(pos);
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        if (!OpenINIFileTasks(pszFile, 0, szSection, &dwFlags)) {
            continue;
        }
        CStringList sections;
        // The section is named directly here, without CollectInstallAppSections: TASKS leads to
        // "InstallApp", and a section called Setup leads to "Setup.InstallApp".
        sections.AddTail(lstrcmpiA(szSection, INI_SECTION_TAG_TASKS) == 0 ? CString(INSTALL_APP_KEY)
                                                                           : CString(szSection) + "." INSTALL_APP_KEY);
        ForEachInstallAppCommand(sections, [&](const CString& csSection, DWORD k, LPCSTR) {
            char szIcon[INF_FIELD_SIZE] = {};
            CString csIcon = APP_DEFAULT_ICON;
            // The index k picks the icon field of the same line the command came from. A line
            // without an icon keeps the default one, which is not compared with the table, so each
            // such line adds an entry of its own.
            if (GetLineFieldWhere(csSection, INSTALL_APP_KEY, 0, szIcon, APP_FIELD_ICON, k) && szIcon[0] != '\0') {
                csIcon = csLocal + "\\" + szIcon;
                // The comparison starts at 1, so an icon equal to entry 0 is still added. On a
                // match the return leaves only the callback, and the walk goes on with the next
                // command.
                for (DWORD i = 1; i < pProgressIcons->nIconFileCnt; ++i) {
                    if (csIcon.CompareNoCase(pProgressIcons->szIconFile[i]) == 0) {
                        return;
                    }
                }
            }
            // The table has a fixed size: an icon past its end is dropped.
            if (pProgressIcons->nIconFileCnt >= (DWORD)PROGBAR_ICON_FILE_COUNT ||
                csIcon.GetLength() >= SETUP_PARMS_PATH_SIZE) {
                // Only the first dropped icon is logged; the flag lives outside the file loop and
                // so covers the whole call.
                if (!bFullNoted) {
                    _log.Failure("no room for the icon %s, dropped", csIcon.GetString());
                }
                bFullNoted = TRUE;
                return;
            }
            // The checks above guarantee a free entry and room for the terminating zero, so the
            // copy is not cut. The count is raised after the text is in place.
            lstrcpynA(pProgressIcons->szIconFile[pProgressIcons->nIconFileCnt], csIcon, SETUP_PARMS_PATH_SIZE);
            ++pProgressIcons->nIconFileCnt;
        });
    }
    _log.Exit("KINIFile::SetupProgBarIcons : dwRetFlags = %d", 0);
    return 0;
}

BOOL KINIFile::GetInstallAppSectionListInfo(const CString& csInstallPath, CList<INSTALLAPP_SECTION_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppSectionListInfo : csInstallPath = %s", csInstallPath.GetString());
    BOOL bRetVal = FALSE;
    KStringList files;
    // LocateINIFileNames is given the folder with a backslash added here, so csInstallPath is
    // expected without one.
    LocateINIFileNames(csInstallPath + "\\", &files);
    for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszFile = files.GetNext(pos);
        char szSection[INI_TEXT_SIZE] = {};
        DWORD dwFlags = 0;
        // The order matters: OpenINIFileTasks opens the file and fills in the section and the
        // flags that the next two calls need. One file that yields lines is enough for TRUE, and
        // the remaining files are still read.
        if (OpenINIFileTasks(pszFile, INI_INFO_ACCEPT_UNTYPED, szSection, &dwFlags) &&
            IsValidINIFile(dwFlags, pszFile) && GetInstallAppSectionInfo(szSection, INSTALL_APP_KEY, pList)) {
            bRetVal = TRUE;
        }
    }
    _log.Exit("KINIFile::GetInstallAppSectionListInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD KINIFile::IsAbortDeviceInstallIfFailureCase(const CString& csInstallPath)
{
    LOG_SCOPE("KINIFile::IsAbortDeviceInstallIfFailureCase : csInstallPath = %s", csInstallPath.GetString());
    CList<INSTALLAPP_SECTION_INFO> entries;
    GetInstallAppSectionListInfo(csInstallPath, &entries);
    const DWORD dwRetVal = 0;
    _log.Exit("KINIFile::IsAbortDeviceInstallIfFailureCase : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}

void KINIFile::GetInstallAppPaths(LPCSTR pszINIFileName, CStringList* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppPaths : pszINIFileName = %s", pszINIFileName);
    char szLocal[INI_TEXT_SIZE] = {};
    GetLocalPath(szLocal, 0);
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFlags = 0;
    if (!OpenINIFileTasks(pszINIFileName, INI_INFO_ACCEPT_UNTYPED, szSection, &dwFlags)) {
        return;
    }
    CStringList sections;
    // With TRUE, a section that neither lists install-app sections nor is TASKS yields no section
    // at all, so nothing is added for it.
    CollectInstallAppSections(szSection, sections, TRUE);
    CFileUtils fileUtils;
    ForEachInstallAppCommand(sections, [&](const CString&, DWORD, LPCSTR pszCommand) {
        // The two texts are joined without a separator, so the local path must end in a backslash:
        // "C:\Drv\" and "Apps\Setup.exe" give "C:\Drv\Apps\Setup.exe", and the folder added is
        // "C:\Drv\Apps\". Two commands in one folder add it twice.
        const CString csFullPath = CString(szLocal) + pszCommand;
        if (!fileUtils.DuZORFile(csFullPath)) {
            return;
        }
        // Without a backslash ReverseFind gives -1, Left(0) is empty, and the line below falls
        // back to the full text.
        const CString csFolder = csFullPath.Left(csFullPath.ReverseFind('\\') + 1);
        const CString csAdded = csFolder.IsEmpty() ? csFullPath : csFolder;
        pList->AddTail(csAdded);
        _log.Line("Adding csInstallAppPath = %s", csAdded.GetString());
    });
}

// Lists the folder of each command with its steps up, and returns the largest number of steps, or
// 0 when there are no commands.
DWORD KINIFile::GetInstallAppCopyDepthInfo(LPCSTR pszLocalPath, CList<INSTALL_APP_FOLDER_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppCopyDepthInfo : pszLocalPath = %s", pszLocalPath);
    DWORD dwRetVal = 0;
    CStringList files;
    CINIFile::GetINIFileSet(pszLocalPath, files);
    for (POSITION pos = files.GetHeadPosition(); pos != NULL;) {
        ForEachInstallAppCommand(files.GetNext(pos), INI_INFO_ACCEPT_UNTYPED,
                                 [&](const CString&, DWORD, LPCSTR pszCommand) {
                                     INSTALL_APP_FOLDER_INFO info;
                                     info.csFolder = pszCommand;
                                     // Replace removes the steps and returns how many there were:
                                     // "..\..\Apps\Setup.exe" gives depth 2 and leaves
                                     // "Apps\Setup.exe", which is then cut to "Apps".
                                     info.dwDepth = (DWORD)info.csFolder.Replace("..\\", "");
                                     const int nLast = info.csFolder.ReverseFind('\\');
                                     if (nLast >= 0) {
                                         info.csFolder = info.csFolder.Left(nLast);
                                     }
                                     info.csFolder.Trim();
                                     dwRetVal = info.dwDepth > dwRetVal ? info.dwDepth : dwRetVal;
                                     pList->AddTail(info);
                                 });
    }
    _log.Exit("KINIFile::GetInstallAppCopyDepthInfo : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}

BOOL KINIFile::GetInstallAppRedirect(SETUP_PARMS* pSetupParms, LPCSTR pszInstallPath, CStringList* pList)
{
    LOG_SCOPE("KINIFile::GetInstallAppRedirect : pszInstallPath = %s", pszInstallPath);
    // The pointer stays in the engine after this call, and other methods read the mode and the
    // abort state through it, so the record must outlive their use.
    m_pSetupParms = pSetupParms;
    BOOL bRetVal = FALSE;
    CStringList files;
    CINIFile::GetINIFileSet(pszInstallPath, files);
    // The first file that names any application answers; later files are not read.
    for (POSITION pos = files.GetHeadPosition(); pos != NULL && !bRetVal;) {
        ForEachInstallAppCommand(files.GetNext(pos), 0, [&](const CString&, DWORD, LPCSTR pszCommand) {
            // pszInstallPath has to end in a backslash, since nothing is put between it and the
            // command. The folder added to the list keeps its closing backslash.
            const CString csPath = CString(pszInstallPath) + pszCommand;
            const int nLast = csPath.ReverseFind('\\');
            pList->AddTail(nLast < 0 ? csPath : csPath.Left(nLast + 1));
            bRetVal = TRUE;
        });
    }
    _log.Exit("KINIFile::GetInstallAppRedirect : bRetVal = %d", bRetVal);
    return bRetVal;
}
