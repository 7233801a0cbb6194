// Refusing reparse points and files of several names before an elevated run touches a path.
#include "foundation/files/LinkChecks.h"

// A path whose attributes cannot be read, a missing one included, answers FALSE, so a file about
// to be created is not taken for a link.
BOOL IsReparsePointPath(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

BOOL HasReparsePointBelow(const CString& csTop, const CString& csPath)
{
    CString csPrefix = csTop;
    csPrefix.TrimRight('\\');
    csPrefix += '\\';
    // The closing backslash in the prefix keeps a sibling out: with the top "C:\a", "C:\ab\x" does
    // not match. The top itself is no longer than the prefix and so answers TRUE as well.
    if (csPath.GetLength() <= csPrefix.GetLength() || csPath.Left(csPrefix.GetLength()).CompareNoCase(csPrefix) != 0)
        return TRUE;
    // Each level below the top, shortest first: "<top>\a", "<top>\a\b", ...
    for (int nNext = csPrefix.GetLength(); nNext >= 0;) {
        int nSlash = csPath.Find('\\', nNext);
        CString csLevel = nSlash < 0 ? csPath : csPath.Left(nSlash);
        // A level with "\.." in it could climb out of the top although its text begins with it, so
        // it counts as a link without a look at the disk.
        if (csLevel.Find("\\..") >= 0 || IsReparsePointPath(csLevel))
            return TRUE;
        nNext = nSlash < 0 ? -1 : nSlash + 1;
    }
    return FALSE;
}

HANDLE OpenWithoutFollowing(LPCSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags)
{
    if (dwDisposition != OPEN_EXISTING && dwDisposition != OPEN_ALWAYS && dwDisposition != CREATE_NEW) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Some platforms report a link only in the attributes of its path, not in those of the handle.
    if (IsReparsePointPath(pszPath)) {
        SetLastError(LINK_REFUSED_REPARSE_POINT);
        return INVALID_HANDLE_VALUE;
    }
    // FILE_READ_ATTRIBUTES is added so that the handle can be asked for its information below,
    // whatever access the caller wanted.
    HANDLE hFile = CreateFileA(pszPath, dwAccess | FILE_READ_ATTRIBUTES, dwShare, NULL, dwDisposition,
                               dwFlags | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return hFile;
    // The handle is asked because the name may have been swapped since the look above. A folder is
    // exempt from the count of names, and a failed query refuses the open too.
    BY_HANDLE_FILE_INFORMATION info = {};
    DWORD dwRefusal = ERROR_SUCCESS;
    if (!GetFileInformationByHandle(hFile, &info))
        dwRefusal = GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        dwRefusal = LINK_REFUSED_REPARSE_POINT;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1)
        dwRefusal = LINK_REFUSED_MORE_THAN_ONE_NAME;
    if (dwRefusal == ERROR_SUCCESS)
        return hFile;
    // Closed first, since the close may change the last error the caller is to read.
    CloseHandle(hFile);
    SetLastError(dwRefusal);
    return INVALID_HANDLE_VALUE;
}
