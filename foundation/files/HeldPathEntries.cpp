// The work a walk does directly in its deepest folder: every entry is opened through that folder's
// handle and as itself, and looked at by its path before and after, where a platform shows a link
// only there.
#include "foundation/files/HeldPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HandleRelativeFiles.h"
#include "foundation/files/LinkChecks.h"

namespace {

BOOL IsEmptyFolder(const CString& csFolder)
{
    WIN32_FIND_DATAA findData;
    CFindHandle hFind(FindFirstFileA(csFolder + "\\*", &findData));
    if (!hFind.IsValid())
        return FALSE;
    do {
        if (lstrcmpA(findData.cFileName, ".") != 0 && lstrcmpA(findData.cFileName, "..") != 0)
            return FALSE;
    } while (FindNextFileA(hFind.Get(), &findData));
    return TRUE;
}

} // namespace

HANDLE CHeldPath::OpenInside(LPCSTR pszName, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition,
                              BOOL bSecondNameToo)
{
    CNativeNames native(m_bNativeSystem);
    const ULONG disposition = dwDisposition == OPEN_EXISTING ? FILE_OPEN
                              : dwDisposition == OPEN_ALWAYS  ? FILE_OPEN_IF
                              : dwDisposition == CREATE_NEW   ? FILE_CREATE
                                                              : 0;
    if (m_levels.empty() || disposition == 0 || pszName == NULL || !IsValidName(pszName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const CString csPath = PathInside(pszName);
    if (IsReparsePointPath(csPath)) {
        SetLastError(LINK_REFUSED_REPARSE_POINT);
        return INVALID_HANDLE_VALUE;
    }
    CKernelHandle hFile(OpenRelative(GetFolderHandle(), pszName, dwAccess | FILE_READ_ATTRIBUTES, dwShare, disposition,
                                     FILE_NON_DIRECTORY_FILE, NULL));
    if (!hFile.IsValid())
        return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info = {};
    DWORD dwRefusal = RefusalOfHandle(hFile.Get(), FALSE, info);
    if (dwRefusal == ERROR_SUCCESS && !bSecondNameToo && info.nNumberOfLinks > 1)
        dwRefusal = LINK_REFUSED_MORE_THAN_ONE_NAME;
    if (dwRefusal == ERROR_SUCCESS && IsReparsePointPath(csPath))
        dwRefusal = LINK_REFUSED_REPARSE_POINT;
    if (dwRefusal != ERROR_SUCCESS) {
        SetLastError(dwRefusal);
        return INVALID_HANDLE_VALUE;
    }
    return hFile.Release();
}

HANDLE CHeldPath::OpenEntryToChange(LPCSTR pszName, DWORD dwAccess, BOOL bFolder, BOOL bSecondNameToo,
                                     BY_HANDLE_FILE_INFORMATION& info)
{
    CNativeNames native(m_bNativeSystem);
    if (m_levels.empty() || pszName == NULL || !IsValidName(pszName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    const CString csPath = PathInside(pszName);
    if (IsReparsePointPath(csPath)) {
        SetLastError(LINK_REFUSED_REPARSE_POINT);
        return NULL;
    }
    CKernelHandle hEntry(OpenRelative(GetFolderHandle(), pszName, DELETE | FILE_READ_ATTRIBUTES | dwAccess,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                      bFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, NULL));
    if (!hEntry.IsValid())
        return NULL;
    DWORD dwRefusal = RefusalOfHandle(hEntry.Get(), bFolder, info);
    if (dwRefusal == ERROR_SUCCESS && !bFolder && !bSecondNameToo && info.nNumberOfLinks > 1)
        dwRefusal = LINK_REFUSED_MORE_THAN_ONE_NAME;
    // Swapped for a link between the look and the open: the name no longer changes now.
    if (dwRefusal == ERROR_SUCCESS && IsReparsePointPath(csPath))
        dwRefusal = LINK_REFUSED_REPARSE_POINT;
    if (dwRefusal != ERROR_SUCCESS) {
        SetLastError(dwRefusal);
        return NULL;
    }
    return hEntry.Release();
}

BOOL CHeldPath::DeleteInside(LPCSTR pszName)
{
    // A second name of another file may go: only this name is removed, never the other's content.
    BY_HANDLE_FILE_INFORMATION info = {};
    CKernelHandle hFile(OpenEntryToChange(pszName, FILE_WRITE_ATTRIBUTES, FALSE, TRUE, info));
    if (!hFile.IsValid())
        return FALSE;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        BASIC_INFO basic = {};
        basic.fileAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
        if (basic.fileAttributes == 0)
            basic.fileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetInformation(hFile.Get(), &basic, sizeof(basic), INFO_CLASS_BASIC))
            return FALSE;
    }
    BOOLEAN bDelete = TRUE;
    return SetInformation(hFile.Get(), &bDelete, sizeof(bDelete), INFO_CLASS_DISPOSITION);
}

BOOL CHeldPath::RenameInside(LPCSTR pszName, const CHeldPath& target, LPCSTR pszNewName, BOOL bReplace)
{
    CNativeNames native(m_bNativeSystem || target.m_bNativeSystem);
    if (target.m_levels.empty() || pszNewName == NULL || !IsValidName(pszNewName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsReparsePointPath(target.PathInside(pszNewName))) {
        SetLastError(LINK_REFUSED_REPARSE_POINT);
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    CKernelHandle hFile(OpenEntryToChange(pszName, 0, FALSE, FALSE, info));
    if (!hFile.IsValid())
        return FALSE;
    DWORD dwRefusal = ERROR_SUCCESS;
    // The file the new name holds now is looked at as itself: it goes only when nothing else
    // would go with it.
    CKernelHandle hExisting(OpenRelative(target.GetFolderHandle(), pszNewName, FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, NULL));
    if (hExisting.IsValid()) {
        BY_HANDLE_FILE_INFORMATION existing = {};
        dwRefusal = !bReplace ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : RefusalOfHandle(hExisting.Get(), FALSE, existing);
        if (dwRefusal == ERROR_SUCCESS && existing.nNumberOfLinks > 1)
            dwRefusal = LINK_REFUSED_MORE_THAN_ONE_NAME;
        if (dwRefusal != ERROR_SUCCESS) {
            SetLastError(dwRefusal);
            return FALSE;
        }
    }
    hExisting.Reset();
    RENAME_INFO rename = {};
    rename.replaceIfExists = bReplace ? TRUE : FALSE;
    rename.rootDirectory = target.GetFolderHandle();
    int cch = MultiByteToWideChar(CP_ACP, 0, pszNewName, -1, rename.fileName, MAX_PATH);
    if (cch <= 1) {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    rename.cbFileName = static_cast<ULONG>((cch - 1) * sizeof(WCHAR));
    if (!SetInformation(hFile.Get(), &rename, sizeof(rename), INFO_CLASS_RENAME))
        return FALSE;
    // A link put at the new name between the look and the rename was replaced as a name, never
    // followed: the file now stands there itself.
    return TRUE;
}

BOOL CHeldPath::RemoveFolderInside(LPCSTR pszName)
{
    // Looked at before the open: a listing by name would clash with the delete access held then,
    // and a folder that gains an entry meanwhile refuses the disposition anyway.
    const CString csPath = pszName != NULL && !m_levels.empty() ? PathInside(pszName) : CString();
    if (!csPath.IsEmpty() && !IsReparsePointPath(csPath) && GetFileAttributesA(csPath) != INVALID_FILE_ATTRIBUTES &&
        !IsEmptyFolder(csPath)) {
        SetLastError(ERROR_DIR_NOT_EMPTY);
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    CKernelHandle hFolder(OpenEntryToChange(pszName, FILE_LIST_DIRECTORY, TRUE, TRUE, info));
    if (!hFolder.IsValid())
        return FALSE;
    BOOLEAN bDelete = TRUE;
    return SetInformation(hFolder.Get(), &bDelete, sizeof(bDelete), INFO_CLASS_DISPOSITION);
}

void CHeldPath::RemoveEmptiedFolders(int nKeepDepth)
{
    CNativeNames native(m_bNativeSystem);
    while (GetDepth() > nKeepDepth && GetDepth() > 0) {
        LEVEL level = m_levels.back();
        if (!IsEmptyFolder(level.csPath))
            return;
        // Our own hold would refuse the deletion: it goes, and the folder is opened anew as itself.
        m_levels.pop_back();
        CloseHandle(level.hFolder);
        const CString csName = level.csPath.Mid(level.csPath.ReverseFind('\\') + 1);
        if (IsReparsePointPath(level.csPath))
            return;
        CKernelHandle hFolder(OpenRelative(GetFolderHandle(), csName, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                           FILE_DIRECTORY_FILE, NULL));
        BY_HANDLE_FILE_INFORMATION info = {};
        // No second look at its entries by name here: that open would clash with the delete access
        // held now, and a folder that gained an entry meanwhile refuses the disposition anyway.
        if (!hFolder.IsValid() || RefusalOfHandle(hFolder.Get(), TRUE, info) != ERROR_SUCCESS ||
            IsReparsePointPath(level.csPath))
            return;
        BOOLEAN bDelete = TRUE;
        if (!SetInformation(hFolder.Get(), &bDelete, sizeof(bDelete), INFO_CLASS_DISPOSITION))
            return;
    }
}

DWORD DeleteFileWithoutFollowing(LPCSTR pszPath, int nKeepDepth, CString& csRefusedAt)
{
    const CString csPath(pszPath != NULL ? pszPath : "");
    csRefusedAt = csPath;
    const int nLast = csPath.ReverseFind('\\');
    if (nLast < 0)
        return ERROR_BAD_PATHNAME;
    CHeldPath folder;
    if (!folder.Hold(csPath.Left(nLast), HELD_PATH_MUST_EXIST)) {
        csRefusedAt = folder.GetRefusedLevel();
        return folder.GetError();
    }
    if (!folder.DeleteInside(csPath.Mid(nLast + 1)))
        return GetLastError();
    if (nKeepDepth >= 0)
        folder.RemoveEmptiedFolders(nKeepDepth);
    return ERROR_SUCCESS;
}
