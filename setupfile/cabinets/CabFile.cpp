// Cabinet extraction through the system's cabinet iterator: where each member goes, which members
// are refused, the record of extracted files, and the cabinet-only install folder.
#include "setupfile/cabinets/CCabFile.h"

#include "device/CDynamicApi.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/log/LogScope.h"

#include <string.h>

// Unpacks cabinets by letting SetupIterateCabinet call back for each member and answering with a
// full target path or a skip. ExtractCabFile places the folder, the table and its index in members
// for the callback to use, then drops the table and index, so one object can run only one
// extraction at a time. The list of extracted files is kept across extractions. The cabinet-only
// check uses the same path without a table; its temporary folder lasts as long as the object, so a
// caller must keep the object while it uses the returned path.
CCabFile::CCabFile() : m_pCopyFileList(NULL), m_cslExtractedFiles(10), m_bTempExtract(FALSE)
{
    m_szTempExtractPath[0] = '\0';
}

CCabFile::~CCabFile()
{
    CleanUpCabinetFiles();
}

void CCabFile::CleanUpCabinetFiles()
{
    // Without this flag the path may be empty or not belong to this object, so nothing is deleted.
    if (!m_bTempExtract)
        return;
    LOG_SCOPE("CCabFile::CleanUpCabinetFiles : m_szTempExtractPath = %s", m_szTempExtractPath);
    // The members may have brought sub-folders: the whole tree goes.
    CFileUtils fileUtils;
    int nResult = fileUtils.DeleteFolder(m_szTempExtractPath, 0);
    _log.Line("Delete Folder : %s - %d", m_szTempExtractPath, nResult);
    // Cleared whatever DeleteFolder returned, so a failed deletion is not tried again.
    m_bTempExtract = FALSE;
}

// Checks the name part by part, with both kinds of slash as separators. "drv\x.sys" passes with
// parts of 3 and 5 characters; "drv\..\x.sys" is refused at its second part.
BOOL IsSafeCabinetMemberName(LPCSTR pszName)
{
    if (pszName == NULL || pszName[0] == '\0' || pszName[0] == '\\' || pszName[0] == '/' ||
        strchr(pszName, ':') != NULL)
        return FALSE;
    const char* pszPart = pszName;
    for (;;) {
        size_t nLength = strcspn(pszPart, "\\/");
        // A length of 0 means a doubled or trailing separator, as in "a\\b" or "a\", and is
        // refused as well. A name like "..." has length 3 and passes.
        if (nLength == 0 || (nLength == 1 && pszPart[0] == '.') ||
            (nLength == 2 && pszPart[0] == '.' && pszPart[1] == '.'))
            return FALSE;
        if (pszPart[nLength] == '\0')
            return TRUE;
        pszPart += nLength + 1;
    }
}

BOOL CCabFile::ExtractCabFile(LPCSTR pszCabFile, LPCSTR pszCabExtractPath, KCopyFileList* pList)
{
    LOG_SCOPE("CCabFile::ExtractCabFile : pszCabFile = %s, pszCabExtractPath = %s",
              pszCabFile != NULL ? pszCabFile : "", pszCabExtractPath != NULL ? pszCabExtractPath : "");
    // These members must be set before the iteration starts, because the callback receives nothing
    // but the object pointer.
    m_csCabExtractPath = pszCabExtractPath != NULL ? pszCabExtractPath : "";
    m_pCopyFileList = pList;
    BuildTableIndex(pList);
    // The folder's full path with its trailing backslash, once for all members.
    char szFullFolder[MAX_PATH];
    DWORD cchFolder = GetFullPathNameA(m_csCabExtractPath, MAX_PATH, szFullFolder, NULL);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small, so
    // both are ruled out. The folder is then left empty, and an extraction without a table refuses
    // each member.
    m_csFullExtractPath = cchFolder != 0 && cchFolder < MAX_PATH ? szFullFolder : "";
    // The closing backslash makes the later prefix comparison exact: without it "C:\outside\a.sys"
    // would count as lying below "C:\out".
    if (!m_csFullExtractPath.IsEmpty() && m_csFullExtractPath[m_csFullExtractPath.GetLength() - 1] != '\\')
        m_csFullExtractPath += "\\";
    BOOL bRetVal = FALSE;
    if (pszCabFile != NULL && pszCabFile[0] != '\0') {
        bRetVal = GetDynamicApi()->KSetupIterateCabinet(pszCabFile, 0, CabinetCallback, this);
        if (!bRetVal)
            _log.Failure("SetupIterateCabinet failed, error = %lu", GetLastError());
    }
    // The table belongs to the caller and the index points into its records, so neither is kept
    // beyond the call.
    m_pCopyFileList = NULL;
    m_tableIndex.clear();
    _log.Exit("CCabFile :: ExtractCabFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

UINT CALLBACK CCabFile::CabinetCallback(PVOID pContext, UINT uNotification, UINT_PTR uParam1, UINT_PTR)
{
    CCabFile* pThis = static_cast<CCabFile*>(pContext);
    if (uNotification == SPFILENOTIFY_FILEINCABINET) {
        FILE_IN_CABINET_INFO_A* pInfo = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(uParam1);
        CString csTarget;
        // FullTargetName holds MAX_PATH characters, so a longer target would be cut to a different
        // path; the member is skipped instead, and the iteration goes on with the next.
        if (!pThis->ChooseMemberTarget(pInfo, csTarget) || csTarget.GetLength() >= MAX_PATH)
            return FILEOP_SKIP;
        CFileUtils fileUtils;
        // The parent folder is made and an old file at the target removed before the iterator is
        // told to write there.
        fileUtils.CreateParentFolder(csTarget);
        fileUtils.DeleteAFile(csTarget, 0);
        lstrcpynA(pInfo->FullTargetName, csTarget, MAX_PATH);
        return FILEOP_DOIT;
    }
    if (uNotification == SPFILENOTIFY_FILEEXTRACTED) {
        const FILEPATHS_A* pPaths = reinterpret_cast<const FILEPATHS_A*>(uParam1);
        // A member that did not arrive is not this install's file: an uninstall must not delete
        // what stands at its path.
        if (pPaths->Win32Error == NO_ERROR && pPaths->Target != NULL)
            pThis->m_cslExtractedFiles.AddTail(CString(pPaths->Target));
        return NO_ERROR;
    }
    // Other notifications need no decision here; NO_ERROR lets the iteration continue.
    return NO_ERROR;
}

// The name test applies in both modes. With a table the destination then comes from the record
// alone; the comparison with the extract folder is made only without one.
BOOL CCabFile::ChooseMemberTarget(const FILE_IN_CABINET_INFO_A* pInfo, CString& csTarget)
{
    LOG_SCOPE("CCabFile::ChooseMemberTarget : NameInCabinet = %s", pInfo->NameInCabinet);
    if (!IsSafeCabinetMemberName(pInfo->NameInCabinet)) {
        _log.Failure("Refused cabinet member %s: its name leaves the extract folder", pInfo->NameInCabinet);
        return FALSE;
    }
    BOOL bRetVal = FALSE;
    if (m_pCopyFileList != NULL) {
        bRetVal = FindCabFileTarget(pInfo, m_pCopyFileList, csTarget);
    } else {
        // The name checks above already keep the member below the folder; the comparison of the
        // full paths also holds against what the checks do not foresee. Both are formed from the
        // texts alone: the folder fills up as members arrive, and asking the file system for every
        // member would cost more with each.
        CString csJoined = m_csCabExtractPath + pInfo->NameInCabinet;
        char szFull[MAX_PATH];
        DWORD cchFull = GetFullPathNameA(csJoined, MAX_PATH, szFull, NULL);
        int nFolder = m_csFullExtractPath.GetLength();
        // The full path must be longer than the folder and start with it, ignoring case. For
        // "C:\T\", 5 characters long, "C:\T\a\b.inf" passes, while the folder itself does not.
        bRetVal = cchFull != 0 && cchFull < MAX_PATH && nFolder != 0 && (int)cchFull > nFolder &&
                  CString(szFull).Left(nFolder).CompareNoCase(m_csFullExtractPath) == 0;
        if (bRetVal)
            csTarget = szFull;
        else
            _log.Failure("Refused cabinet member %s: %s is not below %s", pInfo->NameInCabinet,
                         csJoined.GetString(), m_csCabExtractPath.GetString());
    }
    _log.Exit("CCabFile::ChooseMemberTarget : bRetVal = %d", bRetVal);
    return bRetVal;
}

namespace {

// Used both to build the index and to search it, so names match without regard to case. A change
// here affects both sides alike.
std::string UpperName(LPCSTR pszName)
{
    std::string name = pszName != NULL ? pszName : "";
    if (!name.empty())
        CharUpperBuffA(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

} // namespace

// Records with the same source name share one entry, in table order, which FindCabFileTarget
// relies on to prefer the earliest. The entries are pointers, so the list must not change during
// the extraction.
void CCabFile::BuildTableIndex(KCopyFileList* pList)
{
    m_tableIndex.clear();
    if (pList == NULL)
        return;
    KPOSITION pos = pList->GetHeadPosition();
    while (pos != NULL) {
        KCopyFile* pFile = pList->GetNext(pos);
        if (pFile != NULL)
            m_tableIndex[UpperName(pFile->ksSourceName)].push_back(pFile);
    }
}

BOOL CCabFile::FindCabFileTarget(const FILE_IN_CABINET_INFO_A* pInfo, KCopyFileList*, CString& csTarget)
{
    // Cabinet times are local times, last-write times are UTC.
    FILETIME ftLocal, ftMember;
    // FALSE when the member's date or time cannot be converted; the code below then treats an
    // existing file as worth keeping.
    BOOL bMemberTime = DosDateTimeToFileTime(pInfo->DosDate, pInfo->DosTime, &ftLocal) &&
                       LocalFileTimeToFileTime(&ftLocal, &ftMember);
    auto found = m_tableIndex.find(UpperName(pInfo->NameInCabinet));
    if (found == m_tableIndex.end())
        return FALSE;
    for (KCopyFile* pFile : found->second) {
        // Either of the two flag bits is enough. An existing file dated 12:00 is kept against a
        // member of 11:00 or 12:00 and the next record is tried; against one of 13:00 the record
        // is used. A missing file or a directory at the path does not protect it.
        if ((pFile->dwCopyFlags & CABFILE_COPY_KEEP_NEWER) != 0) {
            WIN32_FILE_ATTRIBUTE_DATA existing;
            if (GetFileAttributesExA(pFile->ksDestPath, GetFileExInfoStandard, &existing) &&
                (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                (!bMemberTime || CompareFileTime(&existing.ftLastWriteTime, &ftMember) >= 0))
                continue;
        }
        csTarget = pFile->ksDestPath.GetText();
        return TRUE;
    }
    // Reached when all records of that name are protected; the member is then skipped, just like
    // one the table does not name.
    return FALSE;
}

BOOL CCabFile::IsCabinetFileInstall(LPCSTR pszFolder)
{
    LOG_SCOPE("CCabFile::IsCabinetFileInstall : pszFolder = %s", pszFolder != NULL ? pszFolder : "");
    CString csPattern = pszFolder != NULL ? pszFolder : "";
    // The backslash is added here because this overload takes the folder without one; the overload
    // below expects it to be there already.
    csPattern += "\\*.*";
    CStringList cslFiles(FILE_LIST_BLOCK_SIZE);
    GetFileList(cslFiles, csPattern, FALSE, TRUE, TRUE);
    BOOL bCab = FALSE, bIni = FALSE;
    POSITION pos = cslFiles.GetHeadPosition();
    while (pos != NULL) {
        const CString& csPath = cslFiles.GetNext(pos);
        bCab = bCab || csPath.Find(".CAB") >= 0;
        bIni = bIni || csPath.Find(".INI") >= 0;
    }
    BOOL bRetVal = bCab && bIni;
    _log.Exit("CCabFile :: IsCabinetFileInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

// csTargetPath is written only on success, so on FALSE the caller's text is unchanged. If the
// folder holds several cabinets, the last one listed is extracted.
BOOL CCabFile::IsCabinetFileInstall(LPCSTR pszFolder, CString& csTargetPath)
{
    LOG_SCOPE("CCabFile::IsCabinetFileInstall : pszFolder = %s", pszFolder != NULL ? pszFolder : "");
    CString csPattern = pszFolder != NULL ? pszFolder : "";
    csPattern += "*.*";
    CStringList cslFiles(FILE_LIST_BLOCK_SIZE);
    GetFileList(cslFiles, csPattern, FALSE, TRUE, TRUE);
    CString csCabinet;
    BOOL bInf = FALSE;
    POSITION pos = cslFiles.GetHeadPosition();
    while (pos != NULL) {
        const CString& csPath = cslFiles.GetNext(pos);
        if (csPath.Find(".CAB") >= 0)
            csCabinet = csPath;
        bInf = bInf || csPath.Find(".INF") >= 0;
    }
    BOOL bRetVal = FALSE;
    if (!csCabinet.IsEmpty() && !bInf) {
        // A fresh folder every time: one that someone made before us is never used.
        CString csExtract;
        // The added 1 is for the backslash appended below: a path of 258 characters still fits
        // with its terminator, one of 259 is refused.
        if (!CreateFreshTrackedTempFolder(CABFILE_TEMP_EXTRACT_FOLDER, csExtract) ||
            csExtract.GetLength() + 1 >= MAX_PATH) {
            _log.Failure("No temporary extract folder could be made");
        } else {
            lstrcpynA(m_szTempExtractPath, csExtract + "\\", MAX_PATH);
            // The folder exists from here on, extracted or not: the destructor removes it.
            m_bTempExtract = TRUE;
            // No table is passed, so the members keep their own sub-folders below the temporary
            // folder.
            if (ExtractCabFile(csCabinet, m_szTempExtractPath, NULL)) {
                _log.Line("Target Path = %s", m_szTempExtractPath);
                csTargetPath = m_szTempExtractPath;
                bRetVal = TRUE;
            }
        }
    }
    _log.Exit("CCabFile :: IsCabinetFileInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}
