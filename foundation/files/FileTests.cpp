// The smallest file operations of CFileUtils: existence and emptiness of files and folders, the
// creation of a missing folder, the wait for a deleted folder, and the copy of a folder tree.
#include "foundation/files/CFileUtils.h"

#include "foundation/log/LogScope.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/PathText.h"
#include "foundation/core/SystemClock.h"

#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The folder followed by "\*.*" in a FILEUTILS_PATH_BUFFER buffer; FALSE when it does not fit.
BOOL BuildListPattern(LPCSTR pszFolder, char (&szPattern)[FILEUTILS_PATH_BUFFER])
{
    if (pszFolder == NULL)
        return FALSE;
    int n = _snprintf(szPattern, FILEUTILS_PATH_BUFFER, "%s\\*.*", pszFolder);
    return n >= 0 && n < static_cast<int>(FILEUTILS_PATH_BUFFER);
}

BOOL BuildListPattern(LPCWSTR pszFolder, wchar_t (&szPattern)[FILEUTILS_PATH_BUFFER])
{
    if (pszFolder == NULL)
        return FALSE;
    int n = _snwprintf(szPattern, FILEUTILS_PATH_BUFFER, L"%ls\\*.*", pszFolder);
    return n >= 0 && n < static_cast<int>(FILEUTILS_PATH_BUFFER);
}

// Wildcards in the last part of a path mean "the matches of this pattern".
BOOL HasWildcardInLastPart(const CString& csPath)
{
    int iLast = csPath.ReverseFind('\\');
    return csPath.Mid(iLast + 1).FindOneOf("*?") >= 0;
}

// TRUE when the path is the folder or lies below it (letter case aside).
BOOL IsSameOrBelow(const CString& csPath, const CString& csFolder)
{
    CString csPathUpper(csPath), csFolderUpper(csFolder);
    csPathUpper.MakeUpper();
    csFolderUpper.MakeUpper();
    if (csPathUpper == csFolderUpper)
        return TRUE;
    return csPathUpper.GetLength() > csFolderUpper.GetLength() &&
           csPathUpper.Left(csFolderUpper.GetLength()) == csFolderUpper &&
           csPathUpper[csFolderUpper.GetLength()] == '\\';
}

// A junction or a link: its contents lie elsewhere (possibly above the copied tree, or in someone
// else's folder) and are never copied.
BOOL IsLinkedEntry(const WIN32_FIND_DATAA& fd)
{
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Copies one file or one folder tree to the destination path (the copy's own name); existing files
// are replaced (a read-only one too), existing folders are merged into. The destination is written
// through the held walk: a link planted there refuses what would go through it.
BOOL CopyTreeItem(const CString& csSource, const CString& csDestination, BOOL bIsFolder)
{
    if (!bIsFolder)
        return HeldCopyFile(csSource, csDestination, FALSE);
    if (!HeldCreateFolder(csDestination))
        return FALSE;
    BOOL bAllCopied = TRUE;
    WIN32_FIND_DATAA fd;
    CFindHandle hFind(FindFirstFileA(csSource + "\\*", &fd));
    if (!hFind.IsValid())
        return TRUE; // an empty folder
    do {
        if (IsDotEntry(fd.cFileName))
            continue;
        if (IsLinkedEntry(fd))
            continue;
        if (!CopyTreeItem(csSource + "\\" + fd.cFileName, csDestination + "\\" + fd.cFileName,
                          (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
            bAllCopied = FALSE;
    } while (FindNextFileA(hFind.Get(), &fd));
    return bAllCopied;
}

} // namespace

BOOL CFileUtils::IsFileExist(LPCSTR pszPath)
{
    if (pszPath == NULL || *pszPath == '\0')
        return FALSE;
    CAnsiToWide wide(pszPath);
    if (!wide.IsValid())
        return FALSE;
    WIN32_FIND_DATAW fd;
    CFindHandle hFind(FindFirstFileW(wide, &fd));
    return hFind.IsValid() && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CFileUtils::IsFileExist(const CString& csPath) { return IsFileExist(csPath.GetString()); }

BOOL CFileUtils::IsFolderExist(LPCSTR pszFolder)
{
    char szPattern[FILEUTILS_PATH_BUFFER];
    if (!BuildListPattern(pszFolder, szPattern))
        return FALSE;
    WIN32_FIND_DATAA fd;
    CFindHandle hFind(FindFirstFileA(szPattern, &fd));
    return hFind.IsValid();
}

BOOL CFileUtils::IsFolderExist(const CString& csFolder) { return IsFolderExist(csFolder.GetString()); }

BOOL CFileUtils::IsFolderExist(LPCWSTR pszFolder)
{
    wchar_t szPattern[FILEUTILS_PATH_BUFFER];
    if (!BuildListPattern(pszFolder, szPattern))
        return FALSE;
    WIN32_FIND_DATAW fd;
    CFindHandle hFind(FindFirstFileW(szPattern, &fd));
    return hFind.IsValid();
}

BOOL CFileUtils::IsFolderEmpty(LPCSTR pszFolder)
{
    char szPattern[FILEUTILS_PATH_BUFFER];
    if (!BuildListPattern(pszFolder, szPattern))
        return FALSE; // a folder that cannot be listed is not known to be empty
    WIN32_FIND_DATAA fd;
    CFindHandle hFind(FindFirstFileA(szPattern, &fd));
    if (!hFind.IsValid())
        return TRUE;
    do {
        if (!IsDotEntry(fd.cFileName))
            return FALSE;
    } while (FindNextFileA(hFind.Get(), &fd));
    return TRUE;
}

BOOL CFileUtils::IsFolderEmpty(LPCWSTR pszFolder)
{
    wchar_t szPattern[FILEUTILS_PATH_BUFFER];
    if (!BuildListPattern(pszFolder, szPattern))
        return FALSE;
    WIN32_FIND_DATAW fd;
    CFindHandle hFind(FindFirstFileW(szPattern, &fd));
    if (!hFind.IsValid())
        return TRUE;
    do {
        if (!IsDotEntry(fd.cFileName))
            return FALSE;
    } while (FindNextFileW(hFind.Get(), &fd));
    return TRUE;
}

BOOL CFileUtils::IsFolderFreeOfFiles(LPCSTR pszFolder)
{
    char szPattern[FILEUTILS_PATH_BUFFER];
    if (!BuildListPattern(pszFolder, szPattern))
        return FALSE;
    WIN32_FIND_DATAA fd;
    CFindHandle hFind(FindFirstFileA(szPattern, &fd));
    if (!hFind.IsValid())
        return TRUE;
    do {
        if (!IsDotEntry(fd.cFileName) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return FALSE;
    } while (FindNextFileA(hFind.Get(), &fd));
    return TRUE;
}

BOOL CFileUtils::CreateParentFolder(LPCSTR pszPath)
{
    if (pszPath == NULL)
        return FALSE;
    CString csFolder(pszPath);
    int iLastBackslash = csFolder.ReverseFind('\\');
    if (iLastBackslash < 0)
        return FALSE;
    csFolder = csFolder.Left(iLastBackslash);
    if (IsFolderExist(csFolder))
        return FALSE;
    // Every level from the drive down is held as itself: a link on the way makes nothing.
    return HeldCreateFolder(csFolder);
}

BOOL CFileUtils::WaitForFolderDeleteCompletion(LPCSTR pszFolder)
{
    LOG_SCOPE("CFileUtils::WaitForFolderDeleteCompletion : pszFolder = %s", pszFolder);
    const int nChecks = 6;
    const DWORD dwCheckIntervalMs = 100;
    BOOL bRetVal = FALSE;
    for (int i = 0; i < nChecks; ++i) {
        ClockSleep(dwCheckIntervalMs);
        if (!IsFolderExist(pszFolder)) {
            bRetVal = TRUE;
            break;
        }
        _log.Detail("Still there..");
    }
    _log.Exit("CFileUtils::WaitForFolderDeleteCompletion : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::CopyFolderUsingShell(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder)
{
    if (pszSourceFolder == NULL || *pszSourceFolder == '\0' || pszDestinationFolder == NULL ||
        *pszDestinationFolder == '\0')
        return FALSE;

    // The destination itself, with every missing level above it: the folder part of a file in it.
    CreateParentFolder(CString(pszDestinationFolder) + "\\zyx");

    CString csSource(pszSourceFolder);
    CString csDestination(pszDestinationFolder);
    if (csSource.GetLength() > 3 && csSource[csSource.GetLength() - 1] == '\\')
        csSource = csSource.Left(csSource.GetLength() - 1);
    if (csDestination.GetLength() > 3 && csDestination[csDestination.GetLength() - 1] == '\\')
        csDestination = csDestination.Left(csDestination.GetLength() - 1);

    // The shell's copy would do this too, but Wine's nests the source into an existing destination
    // (dst\src\...) where Windows merges it (dst\...); our own walk gives the Windows layout.
    if (HasWildcardInLastPart(csSource)) {
        CString csFolder = csSource.Left(csSource.ReverseFind('\\'));
        WIN32_FIND_DATAA fd;
        CFindHandle hFind(FindFirstFileA(csSource, &fd));
        if (!hFind.IsValid())
            return FALSE;
        BOOL bAllCopied = TRUE;
        do {
            if (IsDotEntry(fd.cFileName) || IsLinkedEntry(fd))
                continue;
            if (!CopyTreeItem(csFolder + "\\" + fd.cFileName, csDestination + "\\" + fd.cFileName,
                              (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
                bAllCopied = FALSE;
        } while (FindNextFileA(hFind.Get(), &fd));
        return bAllCopied;
    }

    DWORD dwAttributes = GetFileAttributesA(csSource);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    // A folder copied into itself would grow with every level it copies.
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSameOrBelow(csDestination, csSource))
        return FALSE;
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CString csName = csSource.Mid(csSource.ReverseFind('\\') + 1);
        return CopyTreeItem(csSource, csDestination + "\\" + csName, FALSE);
    }
    return CopyTreeItem(csSource, csDestination, TRUE);
}
