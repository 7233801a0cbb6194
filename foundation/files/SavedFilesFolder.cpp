// The save run's record of its folder and the restore's checks on it.
#include "foundation/files/SavedFilesFolder.h"

#include "foundation/files/AdminOnlyTree.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

namespace {

// Keeps one registry value naming the save run's folder and hands that folder to a restore only
// after checking it on disk. RecordSavedFilesFolder writes the value; HoldSavedFilesFolder reads
// it back, holds the path and only then checks the folder and its contents. That function and
// ForgetSavedFilesFolderIfGone both delete the value once the folder's attributes cannot be read.
// An empty value counts as no record.
BOOL ReadRecord(CString& csFolder)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView());
    return key.ReadBoundedString(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE, MAX_PATH, csFolder) &&
           !csFolder.IsEmpty();
}

void DropRecord()
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView());
    key.DeleteValue(SAVED_FILES_RECORD_KEY, SAVED_FILES_RECORD_VALUE);
}

// Everything in the folder lies in an administrators-only tree; csRefused names the first that
// does not.
BOOL IsAdminOnlyContent(const CString& csFolder, int nDepth, CString& csRefused)
{
    WIN32_FIND_DATAA found = {};
    HANDLE hFind = FindFirstFileA(csFolder + "\\*", &found);
    // Finding nothing passes; another failure refuses the folder, since contents that cannot be
    // listed cannot be checked.
    if (hFind == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES;
    BOOL bAdminOnly = TRUE;
    do {
        const CString csName(found.cFileName);
        if (csName == "." || csName == "..")
            continue;
        const CString csPath = csFolder + "\\" + csName;
        const BOOL bFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The folder itself is checked before its contents are listed. Items directly in the
        // recorded folder are seen at depth 0, so with a limit of 8 a folder eight levels down is
        // still searched, while one at the ninth level is refused even when empty.
        if (!IsInsideAdminOnlyTree(csPath) ||
            (bFolder && (nDepth >= SAVED_FILES_MAX_DEPTH || !IsAdminOnlyContent(csPath, nDepth + 1, csRefused)))) {
            // The recursive call may already have named a deeper item, which tells the log more
            // than its parent would.
            if (csRefused.IsEmpty())
                csRefused = csPath;
            bAdminOnly = FALSE;
        }
    } while (bAdminOnly && FindNextFileA(hFind, &found));
    FindClose(hFind);
    return bAdminOnly;
}

} // namespace

BOOL RecordSavedFilesFolder(LPCSTR pszFolder)
{
    LOG_SCOPE("RecordSavedFilesFolder : pszFolder = %s", pszFolder != NULL ? pszFolder : "");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSavedFilesRecordView());
    key.CreateKey(SAVED_FILES_RECORD_KEY);
    // A null or empty path gives FALSE and leaves an earlier value in place.
    const BOOL bRetVal = pszFolder != NULL && *pszFolder != '\0' &&
                         key.WriteString(CString(SAVED_FILES_RECORD_KEY), CString(SAVED_FILES_RECORD_VALUE), CString(pszFolder));
    _log.Exit("RecordSavedFilesFolder : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL HoldSavedFilesFolder(CHeldPath& held, CString& csFolder, CString& csWhy)
{
    LOG_SCOPE("HoldSavedFilesFolder");
    held.Release();
    csFolder.Empty();
    CString csRecorded;
    CString csRefused;
    BOOL bRetVal = FALSE;
    if (!ReadRecord(csRecorded)) {
        csWhy = "no folder recorded by a save run";
    } else if (GetFileAttributesA(csRecorded) == INVALID_FILE_ATTRIBUTES) {
        csWhy.Format("the recorded folder %s is gone", csRecorded.GetString());
        // Only this case drops the record; the refusals below keep it for a later run.
        DropRecord();
    } else if (!held.Hold(csRecorded, HELD_PATH_MUST_EXIST)) {
        csWhy.Format("the recorded folder %s cannot be held (%s, error %lu)", csRecorded.GetString(),
                     held.GetRefusedLevel().GetString(), held.GetError());
    } else if (!IsInsideAdminOnlyTree(csRecorded)) {
        // Checked while held: nothing on the way can be swapped between the look and the install.
        csWhy.Format("the recorded folder %s is not administrators-only", csRecorded.GetString());
    } else if (!IsAdminOnlyContent(csRecorded, 0, csRefused)) {
        csWhy.Format("%s in the recorded folder is not administrators-only", csRefused.GetString());
    } else {
        csFolder = held.GetFolder();
        bRetVal = TRUE;
    }
    // The last two refusals come after Hold succeeded, so the hold is given up here; on success it
    // stays with the caller.
    if (!bRetVal)
        held.Release();
    _log.Exit("HoldSavedFilesFolder : bRetVal = %d, csFolder = %s", bRetVal, csFolder.GetString());
    return bRetVal;
}

void ForgetSavedFilesFolderIfGone()
{
    LOG_SCOPE("ForgetSavedFilesFolderIfGone");
    CString csRecorded;
    if (ReadRecord(csRecorded) && GetFileAttributesA(csRecorded) == INVALID_FILE_ATTRIBUTES) {
        _log.Detail("csFolder = %s", csRecorded.GetString());
        DropRecord();
    }
}
