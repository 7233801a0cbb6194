// Removing folders: the emptied folders above a deleted file or folder, and whole folder trees.
// Neither a drive nor a Program Files folder itself is ever removed, and every removal goes
// through the held walk: a link planted on the way or in the tree is never followed.
#include "foundation/files/CFileUtils.h"

#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/files/PathText.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/SystemClock.h"

#include <string>

DWORD CFileUtils::DeleteUpperFolders(LPCSTR pszFolderName)
{
    LOG_SCOPE("CFileUtils::DeleteUpperFolders : pszFolderName = %s", pszFolderName != NULL ? pszFolderName : "");
    DWORD dwRetVal = 0;
    CString csFolderToDelete = pszFolderName;
    csFolderToDelete.MakeUpper();

    for (BOOL bLastPass = FALSE; !bLastPass;) {
        int nLast = csFolderToDelete.ReverseFind('\\');
        if (nLast >= 0)
            csFolderToDelete = csFolderToDelete.Left(nLast);
        else
            bLastPass = TRUE;
        _log.Detail("csFolderToDelete = %s", csFolderToDelete.GetString());
        // The walk never takes a Program Files folder itself (however the path spells it), nor a drive.
        BOOL bProtected = csFolderToDelete.IsEmpty() || IsDriveTop(csFolderToDelete) ||
                          IsProgramFilesFolder(csFolderToDelete);
        if (bProtected || !IsFolderExist(csFolderToDelete) || !IsFolderEmpty(csFolderToDelete))
            break;
        _log.Detail("csFolderToDelete(IsFolderExist) = %s", csFolderToDelete.GetString());
        if (HeldRemoveFolder(csFolderToDelete)) {
            _log.Detail("csFolderToDelete(RemoveDirectoryA) = %s", csFolderToDelete.GetString());
            WaitForFolderDeleteCompletion(csFolderToDelete);
        } else if (IsBelowProgramFiles(csFolderToDelete)) {
            _log.Detail("csFolderToDelete(DeleteFolderOnReboot) = %s", csFolderToDelete.GetString());
            if (DeleteFolderOnReboot(csFolderToDelete))
                dwRetVal = DELETE_UPPER_FOLDERS_REBOOT;
        }
    }
    _log.Exit("CFileUtils::DeleteUpperFolders : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}

DWORD CFileUtils::DeleteUpperFolders(LPCWSTR pszFolderName)
{
    LOG_SCOPE("CFileUtils::DeleteUpperFolders : pwszFolderName = %S", pszFolderName != NULL ? pszFolderName : L"");
    std::wstring wsFolderToDelete = pszFolderName != NULL ? pszFolderName : L"";
    if (!wsFolderToDelete.empty())
        CharUpperBuffW(&wsFolderToDelete[0], static_cast<DWORD>(wsFolderToDelete.size()));
    for (BOOL bLastPass = FALSE; !bLastPass;) {
        size_t nLast = wsFolderToDelete.rfind(L'\\');
        if (nLast != std::wstring::npos)
            wsFolderToDelete.resize(nLast);
        else
            bLastPass = TRUE;
        _log.Detail("csFolderToDelete = %S", wsFolderToDelete.c_str());
        if (wsFolderToDelete.empty() || IsDriveTop(wsFolderToDelete.c_str()) ||
            IsProgramFilesFolder(wsFolderToDelete.c_str()) ||
            !IsFolderExist(wsFolderToDelete.c_str()) || !IsFolderEmpty(wsFolderToDelete.c_str()))
            break;
        _log.Detail("csFolderToDelete(IsFolderExist) = %S", wsFolderToDelete.c_str());
        // The held walk goes by the program's code page: a name it cannot carry stays.
        char szFolder[MAX_PATH];
        BOOL bLost = FALSE;
        const int cch = WideCharToMultiByte(CP_ACP, 0, wsFolderToDelete.c_str(), -1, szFolder, MAX_PATH, NULL, &bLost);
        if (cch <= 0 || bLost)
            break;
        if (HeldRemoveFolder(szFolder)) {
            _log.Detail("csFolderToDelete(RemoveDirectoryA) = %S", wsFolderToDelete.c_str());
            ClockSleep(FILEOPS_POLL_MS);
        }
    }
    _log.Exit("CFileUtils::DeleteUpperFolders : dwRetVal = %d", 0);
    return 0;
}

int CFileUtils::DeleteFolder(const CString& csFolderName, DWORD dwFlags)
{
    return DeleteFolder(csFolderName.GetString(), dwFlags);
}

int CFileUtils::DeleteFolder(LPCSTR pszFolderName, DWORD dwFlags)
{
    LOG_SCOPE("CFileUtils::DeleteFolder : pszFolderName = %s", pszFolderName != NULL ? pszFolderName : "");
    int hr = DELETE_FOLDER_NO_NAME;
    CString csFolder = pszFolderName;
    if (!csFolder.IsEmpty() && csFolder[csFolder.GetLength() - 1] == '\\')
        csFolder = csFolder.Left(csFolder.GetLength() - 1);
    // A name that comes out as a whole drive (an empty folder text followed by a backslash, say)
    // would take everything on it.
    if (csFolder.IsEmpty() || IsDriveTop(csFolder)) {
        if (!csFolder.IsEmpty())
            _log.Failure("Refused to delete %s", csFolder.GetString());
        _log.Exit("CFileUtils::DeleteFolder : hr = %d", hr);
        return hr;
    }
    if (dwFlags & DELETE_FOLDER_TAKE_OWNERSHIP)
        TakeOwnership(csFolder);

    // Every folder entered is held as itself: a link in the tree goes as a link, never what it
    // leads to, and one on the way to the folder leaves everything.
    hr = RemoveTreeWithoutFollowing(csFolder) ? 0 : DELETE_FOLDER_NOT_REMOVED;

    if (dwFlags & DELETE_FOLDER_UPPER_FOLDERS)
        DeleteUpperFolders(csFolder);
    _log.Exit("CFileUtils::DeleteFolder : hr = %d", hr);
    return hr;
}
