// Each operation takes the path's folder as a held walk and does its work through that folder's
// handle; nothing here opens a path to change by its name alone.
#include "foundation/files/HeldFileWrites.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"

namespace {

// Holds the folder of pszPath; FALSE with the walk's error as the last error.
BOOL HoldFolderOf(CHeldPath& held, LPCSTR pszPath, HELD_PATH_MISSING missing, CString& csName)
{
    CString csFolder;
    if (!SplitFullPath(pszPath, csFolder, csName))
        return FALSE;
    if (!held.Hold(csFolder, missing)) {
        // Hold closes the folders it had opened after recording the error, so the recorded value
        // is set again for callers that read the last error.
        SetLastError(held.GetError());
        return FALSE;
    }
    return TRUE;
}

// Folders made on the way to a file inherit their parent's access; only HeldCreateFolder can ask
// for administrators-only ones.
HELD_PATH_MISSING FoldersWhenMissing(BOOL bMakeFolders)
{
    return bMakeFolders ? HELD_PATH_CREATE_INHERITED : HELD_PATH_MUST_EXIST;
}

// Holds the folder of pszPath and opens the entry there as itself, sharing everything; an invalid
// handle with the last error set when either fails.
HANDLE OpenEntryOf(CHeldPath& held, LPCSTR pszPath, DWORD dwAccess, DWORD dwOpen, CString& csName)
{
    // held belongs to the caller, so the folder stays held after the return and a further step
    // through the same walk meets the same folder.
    if (!HoldFolderOf(held, pszPath, HELD_PATH_MUST_EXIST, csName))
        return INVALID_HANDLE_VALUE;
    return held.OpenInside(csName, dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, dwOpen);
}

BOOL CopyTreeLevel(const CString& csSource, const CString& csDestination)
{
    // Each level walks from the root again while the levels above keep their own walks. That works
    // because held folders share reading and writing, and it keeps every destination folder in
    // place until its contents are done.
    CHeldPath held;
    if (!held.Hold(csDestination, HELD_PATH_CREATE_INHERITED)) {
        SetLastError(held.GetError());
        return FALSE;
    }
    WIN32_FIND_DATAA findData;
    CFindHandle hFind(FindFirstFileA(csSource + "\\*", &findData));
    // A listing that matches nothing at all is an empty source and counts as success; any other
    // failure is passed on.
    if (!hFind.IsValid())
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    BOOL bAll = TRUE;
    DWORD dwFirstError = ERROR_SUCCESS;
    do {
        // A link in the source would bring in what it leads to: it is left out.
        if (IsDotEntry(findData.cFileName) || (findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const CString csFrom = csSource + "\\" + findData.cFileName;
        // The trim matters for a drive root: "D:\" becomes "D:", so entry x goes to "D:\x" without
        // a doubled backslash.
        BOOL bDone = IsFolderEntry(findData) ? CopyTreeLevel(csFrom, held.GetFolder().TrimRight('\\') + "\\" + findData.cFileName)
                                             : held.CopyInto(csFrom, findData.cFileName);
        // A failed entry does not stop the copy. If the second and third of three files fail, the
        // first is copied and the error reported is the second's.
        if (!bDone && bAll) {
            bAll = FALSE;
            dwFirstError = GetLastError();
        }
    } while (FindNextFileA(hFind.Get(), &findData));
    // The end of the listing leaves its own last error, so the first failure's is put back, or
    // ERROR_SUCCESS when there was none.
    SetLastError(dwFirstError);
    return bAll;
}

} // namespace

BOOL HeldCreateFolder(LPCSTR pszFolder, HELD_PATH_MISSING missing)
{
    char szFull[MAX_PATH];
    const DWORD cch = pszFolder != NULL && *pszFolder != '\0' ? GetFullPathNameA(pszFolder, MAX_PATH, szFull, NULL) : 0;
    // GetFullPathNameA answers 0 on failure and the size it needs when the buffer is too small, so
    // in both cases szFull holds no usable path.
    if (cch == 0 || cch >= MAX_PATH) {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    CHeldPath held;
    // Any mode but administrators-only becomes HELD_PATH_CREATE_INHERITED, so even
    // HELD_PATH_AS_FAR_AS_EXISTS cannot report success for a folder that is missing.
    if (!held.Hold(szFull, missing == HELD_PATH_CREATE_ADMIN_ONLY ? missing : HELD_PATH_CREATE_INHERITED)) {
        SetLastError(held.GetError());
        return FALSE;
    }
    return TRUE;
}

HANDLE HeldCreateFile(LPCSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, BOOL bMakeFolders)
{
    CHeldPath held;
    CString csName;
    if (!HoldFolderOf(held, pszPath, FoldersWhenMissing(bMakeFolders), csName))
        return INVALID_HANDLE_VALUE;
    // The held open never truncates: a file is emptied only once it is known to be itself.
    const BOOL bEmpty = dwDisposition == CREATE_ALWAYS || dwDisposition == TRUNCATE_EXISTING;
    // CREATE_ALWAYS opens as OPEN_ALWAYS and TRUNCATE_EXISTING as OPEN_EXISTING, with bEmpty
    // remembering the emptying; other values pass unchanged.
    const DWORD dwOpen = dwDisposition == CREATE_ALWAYS ? OPEN_ALWAYS : dwDisposition == TRUNCATE_EXISTING ? OPEN_EXISTING : dwDisposition;
    CKernelHandle hFile(held.OpenInside(csName, dwAccess, dwShare, dwOpen));
    if (!hFile.IsValid())
        return INVALID_HANDLE_VALUE;
    // A newly opened file's pointer stands at 0, so this cuts the whole content. It needs write
    // access in dwAccess.
    if (bEmpty && !SetEndOfFile(hFile.Get()))
        return INVALID_HANDLE_VALUE;
    // Unlike after CreateFile, the last error does not tell the caller whether the file was
    // already there.
    SetLastError(ERROR_SUCCESS);
    // The caller owns the handle from here on. The folders are let go as held is destroyed, so
    // only the open file itself stays pinned.
    return hFile.Release();
}

BOOL HeldWriteFile(LPCSTR pszPath, const void* pData, DWORD cbData, BOOL bMakeFolders)
{
    // Share mode 0 keeps others from opening the file while it is written. The old content is gone
    // once this succeeds, so a write that fails later does not bring it back.
    CKernelHandle hFile(HeldCreateFile(pszPath, GENERIC_WRITE, 0, CREATE_ALWAYS, bMakeFolders));
    if (!hFile.IsValid())
        return FALSE;
    DWORD cbWritten = 0;
    // The open has already emptied the file, so no bytes means the work is done, and pData may
    // then be null.
    if (cbData == 0)
        return TRUE;
    if (!WriteFile(hFile.Get(), pData, cbData, &cbWritten, NULL))
        return FALSE;
    // WriteFile can succeed with fewer bytes than asked and set no error, so a short write is
    // given one here.
    if (cbWritten != cbData) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

BOOL HeldCopyFile(LPCSTR pszSource, LPCSTR pszDestination, BOOL bFailIfExists, BOOL bMakeFolders)
{
    CHeldPath held;
    CString csName;
    if (!HoldFolderOf(held, pszDestination, FoldersWhenMissing(bMakeFolders), csName))
        return FALSE;
    if (bFailIfExists && GetFileAttributesA(held.GetFolder().TrimRight('\\') + "\\" + csName) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    return held.CopyInto(pszSource, csName);
}

BOOL HeldMoveFile(LPCSTR pszFrom, LPCSTR pszTo, BOOL bReplace)
{
    CHeldPath from;
    CHeldPath to;
    CString csFromName;
    CString csToName;
    // Both folders stay held until the rename is over, since RenameInside needs the handles of
    // both. For a rename within one folder the two walks hold the same folders, which their share
    // mode allows.
    if (!HoldFolderOf(from, pszFrom, HELD_PATH_MUST_EXIST, csFromName) ||
        !HoldFolderOf(to, pszTo, HELD_PATH_MUST_EXIST, csToName))
        return FALSE;
    return from.RenameInside(csFromName, to, csToName, bReplace);
}

BOOL HeldRemoveFolder(LPCSTR pszFolder)
{
    CHeldPath held;
    CString csName;
    // Holds the parent and not the folder itself: a held folder does not share deletion, so
    // holding it would block its own removal.
    if (!HoldFolderOf(held, pszFolder, HELD_PATH_MUST_EXIST, csName))
        return FALSE;
    return held.RemoveFolderInside(csName);
}

BOOL HeldDeleteFile(LPCSTR pszPath)
{
    CHeldPath held;
    CString csName;
    // A second name of another file is left too: the program deletes only what it alone named.
    CKernelHandle hFile(OpenEntryOf(held, pszPath, FILE_READ_ATTRIBUTES, OPEN_EXISTING, csName));
    if (!hFile.IsValid())
        return FALSE;
    // A file being deleted can keep its name until its last handle closes, so this one is closed
    // first; held still keeps the folder for DeleteInside.
    hFile.Reset();
    return held.DeleteInside(csName);
}

BOOL HeldSetFileAttributes(LPCSTR pszPath, DWORD dwAttributes)
{
    CHeldPath held;
    CString csName;
    CKernelHandle hFile(OpenEntryOf(held, pszPath, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, csName));
    if (!hFile.IsValid())
        return FALSE;
    // Times left at 0 tell Windows to keep the file's present ones.
    FILE_BASIC_INFO basic = {};
    // Attributes of 0 would likewise mean no change, so a request for none is sent as
    // FILE_ATTRIBUTE_NORMAL, which clears them.
    basic.FileAttributes = dwAttributes == 0 ? FILE_ATTRIBUTE_NORMAL : dwAttributes;
    return SetFileInformationByHandle(hFile.Get(), FileBasicInfo, &basic, sizeof(basic));
}

BOOL HeldCopyTree(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder)
{
    char szSource[MAX_PATH];
    char szDestination[MAX_PATH];
    const DWORD cchSource = pszSourceFolder != NULL ? GetFullPathNameA(pszSourceFolder, MAX_PATH, szSource, NULL) : 0;
    const DWORD cchDestination =
        pszDestinationFolder != NULL ? GetFullPathNameA(pszDestinationFolder, MAX_PATH, szDestination, NULL) : 0;
    if (cchSource == 0 || cchSource >= MAX_PATH || cchDestination == 0 || cchDestination >= MAX_PATH) {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    CString csSource(szSource);
    // CopyTreeLevel adds its own separator: "C:\data\" becomes "C:\data", and its entries read
    // "C:\data\x".
    csSource.TrimRight('\\');
    // A link as the top source folder refuses the whole copy, whereas one met further down is only
    // skipped.
    if (IsReparsePointPath(csSource)) {
        SetLastError(LINK_REFUSED_REPARSE_POINT);
        return FALSE;
    }
    return CopyTreeLevel(csSource, szDestination);
}
