// Operations of CFileUtils on many files at once: the removal of empty sub-folders, the copy of a
// whole folder, the copy and deletion of every file a wildcard pattern matches, a folder's size.
#include "foundation/files/CFileUtils.h"

#include "foundation/files/FileList.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/PathText.h"

DWORD CFileUtils::DeleteLowerEmptyFolders(LPCSTR pszFolderName, BOOL bAlsoThisFolder)
{
    LOG_SCOPE("CFileUtils::DeleteLowerEmptyFolders : pszFolderName = %s", pszFolderName != NULL ? pszFolderName : "");
    DWORD dwRetVal = 0;
    CString csFolder(pszFolderName);
    if (!csFolder.IsEmpty()) {
        // Children stand before their parents, so a chain of nested empty folders goes in one walk.
        CStringList cslFolders(FILE_LIST_BLOCK_SIZE);
        GetFolderList(cslFolders, csFolder + "\\*.*", FALSE, TRUE);
        for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;) {
            const CString& csFolderToDelete = cslFolders.GetNext(pos);
            if (IsFolderEmpty(csFolderToDelete) && HeldRemoveFolder(csFolderToDelete)) {
                _log.Detail("csFolderToDelete(RemoveDirectoryA) = %s", csFolderToDelete.GetString());
                WaitForFolderDeleteCompletion(csFolderToDelete);
            }
        }
        if (bAlsoThisFolder && IsFolderExist(csFolder) && IsFolderEmpty(csFolder) && HeldRemoveFolder(csFolder))
            _log.Detail("csFolderToDelete(RemoveDirectoryA) = %s", csFolder.GetString());
    }
    _log.Exit("CFileUtils::DeleteLowerEmptyFolders : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}

BOOL CFileUtils::CopyFolder(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder, LPCSTR pszExceptThisFile)
{
    LOG_SCOPE("CFileUtils::CopyFolder");
    _log.Detail("pszSourceFolder = %s", pszSourceFolder != NULL ? pszSourceFolder : "");
    _log.Detail("pszDestinationFolder = %s", pszDestinationFolder != NULL ? pszDestinationFolder : "");
    _log.Detail("pszExceptThisFile = %s", pszExceptThisFile != NULL ? pszExceptThisFile : "");
    BOOL bRetVal = FALSE;
    // Our own tree copy puts the source's contents directly into the destination, as callers
    // expect; the shell under Wine would nest the source into an existing destination instead.
    if (CopyFolderUsingShell(pszSourceFolder, pszDestinationFolder)) {
        CString csExcept(pszExceptThisFile);
        CString csName = csExcept.Mid(csExcept.ReverseFind('\\') + 1);
        if (!csName.IsEmpty()) {
            CString csFilePath = CString(pszDestinationFolder) + "\\" + csName;
            _log.Detail("csFilePath = %s", csFilePath.GetString());
            DeleteAFile(csFilePath, 0);
        }
        bRetVal = TRUE;
    }
    _log.Exit("CFileUtils::CopyFolder : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::CopyWildCardFiles(LPCSTR pszSrcFile, LPCSTR pszDstFile)
{
    LOG_SCOPE("CFileUtils::CopyWildCardFiles");
    CString csSrcPattern(pszSrcFile);
    CString csDstPattern(pszDstFile);
    _log.Detail("pszSrcFile = %s, pszDstFile = %s", csSrcPattern.GetString(), csDstPattern.GetString());
    BOOL bRetVal = FALSE;
    CString csSrcFolder = csSrcPattern.Left(csSrcPattern.ReverseFind('\\') + 1);
    // A destination pattern gives its folder; anything else is the prefix as passed, so a
    // destination folder comes with its trailing backslash.
    CString csDstPrefix = csDstPattern;
    if (csDstPattern.Find('*') >= 0 && csDstPattern.Find('\\') >= 0)
        csDstPrefix = csDstPattern.Left(csDstPattern.ReverseFind('\\') + 1);

    WIN32_FIND_DATAA findData;
    CFindHandle hFind(csSrcPattern.IsEmpty() ? INVALID_HANDLE_VALUE : FindFirstFileA(csSrcPattern, &findData));
    if (hFind.IsValid()) {
        bRetVal = TRUE;
        do {
            if (IsFolderEntry(findData))
                continue;
            CString csSrcFile = csSrcFolder + findData.cFileName;
            CString csDstFile = csDstPrefix + findData.cFileName;
            _log.Detail("Copy: csSrcFile = %s, csDstFile = %s", csSrcFile.GetString(), csDstFile.GetString());
            if (CopyAFile(csSrcFile, csDstFile, 0) == 0) {
                bRetVal = FALSE;
                _log.Detail("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
            }
        } while (FindNextFileA(hFind.Get(), &findData));
    }
    _log.Exit("CFileUtils::CopyWildCardFiles : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::DeleteWildCardFiles(LPCSTR pszFile, DWORD dwFlags)
{
    LOG_SCOPE("CFileUtils::DeleteWildCardFiles");
    CString csPattern(pszFile);
    _log.Detail("pszFile = %s", csPattern.GetString());
    BOOL bRetVal = FALSE;
    CString csFolder = FolderOf(csPattern);
    // The names are gathered first: a folder that the last deletion empties must not be held
    // open by the search while its removal is tried.
    CStringList cslNames(FILE_LIST_BLOCK_SIZE);
    BOOL bFound = FALSE;
    {
        WIN32_FIND_DATAA findData;
        CFindHandle hFind(csPattern.IsEmpty() ? INVALID_HANDLE_VALUE : FindFirstFileA(csPattern, &findData));
        bFound = hFind.IsValid();
        if (bFound) {
            do {
                if (!IsFolderEntry(findData))
                    cslNames.AddTail(CString(findData.cFileName));
            } while (FindNextFileA(hFind.Get(), &findData));
        }
    }
    bRetVal = bFound;
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        CString csFile = csFolder + "\\" + cslNames.GetNext(pos);
        _log.Detail("DeleteAFile: csFile = %s", csFile.GetString());
        if ((DeleteAFile(csFile, dwFlags) & DELETE_FILE_DONE) == 0) {
            bRetVal = FALSE;
            _log.Detail("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
        }
    }
    // Only an emptied folder goes.
    if (!csFolder.IsEmpty())
        HeldRemoveFolder(csFolder);
    _log.Exit("CFileUtils::DeleteWildCardFiles : bRetVal = %d", bRetVal);
    return bRetVal;
}

ULONGLONG CFileUtils::GetFolderSize(const CString& csFolderPath)
{
    LOG_SCOPE("CFileUtils::GetFolderSize : csFolderPath = %s", csFolderPath.GetString());
    ULONGLONG llRetVal = 0;
    CStringList cslFiles(FILE_LIST_BLOCK_SIZE);
    if (!csFolderPath.IsEmpty())
        GetFileList(cslFiles, csFolderPath + "\\*.*", TRUE, FALSE, TRUE);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csTestFile = cslFiles.GetNext(pos);
        CKernelHandle hFile(CreateFileA(csTestFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
        LARGE_INTEGER size;
        if (!hFile.IsValid() || !GetFileSizeEx(hFile.Get(), &size))
            continue;
        llRetVal += static_cast<ULONGLONG>(size.QuadPart);
        // The log shows the low 32 bits.
        _log.Detail("csTestFile = %s, size = %d", csTestFile.GetString(), static_cast<int>(size.LowPart));
    }
    _log.Exit("CFileUtils::GetFolderSize : llRetVal = %d", static_cast<int>(static_cast<DWORD>(llRetVal)));
    return llRetVal;
}
