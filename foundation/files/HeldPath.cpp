// The walk: each folder is opened through the handle of the one above it, as itself, and held
// without delete sharing, which is what renaming or removing it needs. Some platforms follow a link
// even when asked to open it as itself and show it only in the attributes of its path: there the
// path is looked at before and after each open, which the held folders above keep meaning the same.
#include "foundation/files/HeldPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/system/PlatformBitness.h"
#include "foundation/system/SystemFolders.h"

#include <winternl.h>

#include <optional>

namespace {

// What holding a folder needs: a listing right, so that the share mode counts against others.
constexpr DWORD HELD_FOLDER_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD HELD_FOLDER_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr LONG STATUS_NAME_COLLISION = static_cast<LONG>(0xC0000035);
constexpr ULONG INFO_CLASS_BASIC = 4;        // FileBasicInformation
constexpr ULONG INFO_CLASS_RENAME = 10;      // FileRenameInformation
constexpr ULONG INFO_CLASS_DISPOSITION = 13; // FileDispositionInformation
constexpr DWORD COPY_CHUNK_SIZE = 64 * 1024;

typedef NTSTATUS(NTAPI* NT_CREATE_FILE)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef NTSTATUS(NTAPI* NT_SET_INFORMATION_FILE)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
typedef ULONG(NTAPI* RTL_NT_STATUS_TO_DOS_ERROR)(NTSTATUS);

// The native system folder's alias under the Windows folder: a 32-bit program on 64-bit Windows
// reaches the native system folder through it. Windows opens any name inside the native system
// folder's handle in SysWOW64 instead, unless the redirection is off while it is opened.
const char NATIVE_SYSTEM_ALIAS[] = "Sysnative";

BOOL IsNativeSystemAlias(const CString& csLevel)
{
    if (!IsRunningUnderWow64())
        return FALSE;
    CString csAlias;
    if (!GetWindowsFolderText(csAlias))
        return FALSE;
    csAlias += "\\";
    csAlias += NATIVE_SYSTEM_ALIAS;
    return csLevel.CompareNoCase(csAlias) == 0;
}

// The redirection off for the names opened while it lives, where the walk is below the alias.
class CNativeNames {
public:
    explicit CNativeNames(BOOL bNative)
    {
        if (bNative)
            m_off.emplace();
    }

private:
    std::optional<CRedirectionOff> m_off;
};

// FileRenameInformation with room for a name: the new name is taken inside RootDirectory.
struct RENAME_INFO {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG cbFileName;
    WCHAR fileName[MAX_PATH];
};

struct BASIC_INFO {
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    ULONG fileAttributes;
};

DWORD ErrorOfStatus(NTSTATUS status)
{
    auto pfn = GetSystemExportAs<RTL_NT_STATUS_TO_DOS_ERROR>("ntdll.dll", "RtlNtStatusToDosError");
    return pfn != NULL ? pfn(status) : ERROR_GEN_FAILURE;
}

// Opens or creates pszName inside the folder of hFolder; NULL with the last error set on failure.
HANDLE OpenRelative(HANDLE hFolder, LPCSTR pszName, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                    PSECURITY_DESCRIPTOR pDescriptor)
{
    auto pfnCreate = GetSystemExportAs<NT_CREATE_FILE>("ntdll.dll", "NtCreateFile");
    WCHAR szName[MAX_PATH];
    int cch = MultiByteToWideChar(CP_ACP, 0, pszName, -1, szName, MAX_PATH);
    if (pfnCreate == NULL || cch <= 1) {
        SetLastError(pfnCreate == NULL ? ERROR_PROC_NOT_FOUND : ERROR_BAD_PATHNAME);
        return NULL;
    }
    UNICODE_STRING name;
    name.Buffer = szName;
    name.Length = static_cast<USHORT>((cch - 1) * sizeof(WCHAR));
    name.MaximumLength = static_cast<USHORT>(cch * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, hFolder, pDescriptor);
    IO_STATUS_BLOCK io = {};
    HANDLE hOpened = NULL;
    NTSTATUS status = pfnCreate(&hOpened, access | SYNCHRONIZE, &attributes, &io, NULL, FILE_ATTRIBUTE_NORMAL, share,
                                disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (status < 0) {
        SetLastError(status == STATUS_NAME_COLLISION ? ERROR_ALREADY_EXISTS : ErrorOfStatus(status));
        return NULL;
    }
    return hOpened;
}

BOOL SetInformation(HANDLE hFile, PVOID pInfo, ULONG cbInfo, ULONG infoClass)
{
    auto pfnSet = GetSystemExportAs<NT_SET_INFORMATION_FILE>("ntdll.dll", "NtSetInformationFile");
    if (pfnSet == NULL) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    IO_STATUS_BLOCK io = {};
    NTSTATUS status = pfnSet(hFile, &io, pInfo, cbInfo, infoClass);
    if (status < 0) {
        SetLastError(ErrorOfStatus(status));
        return FALSE;
    }
    return TRUE;
}

// The refusal for what the handle shows: a link, or (bFolder) not a folder, or (!bFolder) a folder.
DWORD RefusalOfHandle(HANDLE hOpened, BOOL bFolder, BY_HANDLE_FILE_INFORMATION& info)
{
    if (!GetFileInformationByHandle(hOpened, &info))
        return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return LINK_REFUSED_REPARSE_POINT;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (bFolder != FALSE))
        return bFolder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

BOOL IsValidName(const CString& csName)
{
    return !csName.IsEmpty() && csName != "." && csName != ".." && csName.FindOneOf("\\/:*?\"<>|") < 0;
}

// The root of a path ("C:\" or "\\server\share\") and its length; 0 for any other form.
int RootLength(const CString& csPath)
{
    if (csPath.GetLength() >= 3 && csPath[1] == ':' && csPath[2] == '\\')
        return 3;
    if (csPath.Left(2) != "\\\\" || csPath.GetLength() < 3 || csPath[2] == '?' || csPath[2] == '.')
        return 0;
    int nShare = csPath.Find('\\', 2);
    if (nShare < 0)
        return 0;
    int nEnd = csPath.Find('\\', nShare + 1);
    return nEnd < 0 ? 0 : nEnd + 1;
}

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

CString CHeldPath::GetFolderAt(int nDepth) const
{
    return nDepth >= 0 && nDepth < static_cast<int>(m_levels.size()) ? m_levels[nDepth].csPath : CString();
}

void CHeldPath::Release()
{
    for (LEVEL& level : m_levels)
        CloseHandle(level.hFolder);
    m_levels.clear();
    m_bNativeSystem = FALSE;
    m_nFirstCreated = -1;
}

BOOL CHeldPath::Refuse(const CString& csLevel, DWORD dwError)
{
    m_csRefused = csLevel;
    m_dwError = dwError;
    SetLastError(dwError);
    return FALSE;
}

CString CHeldPath::PathInside(LPCSTR pszName) const
{
    CString csFolder = GetFolder();
    csFolder.TrimRight('\\');
    return csFolder + "\\" + pszName;
}

BOOL CHeldPath::HoldRoot(const CString& csRoot)
{
    HANDLE hRoot = CreateFileA(csRoot, HELD_FOLDER_ACCESS, HELD_FOLDER_SHARE, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (hRoot == INVALID_HANDLE_VALUE)
        return Refuse(csRoot, GetLastError());
    m_levels.push_back({csRoot, hRoot});
    return TRUE;
}

BOOL CHeldPath::HoldLevel(const CString& csName, HELD_PATH_MISSING missing, DWORD dwAccess, BOOL& bMissing)
{
    CNativeNames native(m_bNativeSystem);
    bMissing = FALSE;
    const CString csLevel = PathInside(csName);
    if (!IsValidName(csName))
        return Refuse(csLevel, ERROR_BAD_PATHNAME);
    CKernelHandle hLevel;
    BOOL bCreated = FALSE;
    // Twice at most: a folder that another program creates between the look and the creation is
    // looked at as any existing one.
    for (int nTry = 0; nTry < 2 && !hLevel.IsValid(); ++nTry) {
        DWORD dwAttributes = GetFileAttributesA(csLevel);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES) {
            if (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                return Refuse(csLevel, LINK_REFUSED_REPARSE_POINT);
            if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return Refuse(csLevel, ERROR_DIRECTORY);
            hLevel.Reset(OpenRelative(GetFolderHandle(), csName, HELD_FOLDER_ACCESS | dwAccess, HELD_FOLDER_SHARE,
                                      FILE_OPEN, FILE_DIRECTORY_FILE, NULL));
            if (!hLevel.IsValid())
                return Refuse(csLevel, GetLastError());
            break;
        }
        const DWORD dwError = GetLastError();
        if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
            return Refuse(csLevel, dwError);
        if (missing == HELD_PATH_MUST_EXIST)
            return Refuse(csLevel, ERROR_PATH_NOT_FOUND);
        if (missing == HELD_PATH_AS_FAR_AS_EXISTS) {
            bMissing = TRUE;
            return TRUE;
        }
        CAdminOnlySecurity adminOnly;
        PSECURITY_DESCRIPTOR pDescriptor = missing == HELD_PATH_CREATE_ADMIN_ONLY ? adminOnly.Get() : NULL;
        if (missing == HELD_PATH_CREATE_ADMIN_ONLY && pDescriptor == NULL)
            return Refuse(csLevel, ERROR_INVALID_SECURITY_DESCR);
        hLevel.Reset(OpenRelative(GetFolderHandle(), csName, HELD_FOLDER_ACCESS | dwAccess, HELD_FOLDER_SHARE,
                                  FILE_CREATE, FILE_DIRECTORY_FILE, pDescriptor));
        bCreated = hLevel.IsValid();
        if (!bCreated && GetLastError() != ERROR_ALREADY_EXISTS)
            return Refuse(csLevel, GetLastError());
    }
    if (!hLevel.IsValid())
        return Refuse(csLevel, ERROR_ALREADY_EXISTS);
    BY_HANDLE_FILE_INFORMATION info = {};
    DWORD dwRefusal = RefusalOfHandle(hLevel.Get(), TRUE, info);
    // Swapped for a link between the look and the open: the name no longer changes now.
    if (dwRefusal == ERROR_SUCCESS && IsReparsePointPath(csLevel))
        dwRefusal = LINK_REFUSED_REPARSE_POINT;
    if (dwRefusal != ERROR_SUCCESS)
        return Refuse(csLevel, dwRefusal);
    if (bCreated && m_nFirstCreated < 0)
        m_nFirstCreated = static_cast<int>(m_levels.size());
    m_levels.push_back({csLevel, hLevel.Release()});
    m_bNativeSystem = m_bNativeSystem || IsNativeSystemAlias(csLevel);
    return TRUE;
}

BOOL CHeldPath::Hold(LPCSTR pszFolder, HELD_PATH_MISSING missing, DWORD dwFolderAccess)
{
    Release();
    m_csRefused.Empty();
    m_dwError = ERROR_SUCCESS;
    CString csPath(pszFolder != NULL ? pszFolder : "");
    csPath.Replace('/', '\\');
    const int nRoot = RootLength(csPath);
    if (nRoot == 0)
        return Refuse(csPath, ERROR_BAD_PATHNAME);
    if (!HoldRoot(csPath.Left(nRoot)))
        return FALSE;
    CString csRest = csPath.Mid(nRoot);
    csRest.TrimRight('\\');
    while (!csRest.IsEmpty()) {
        const int nSlash = csRest.Find('\\');
        const CString csName = nSlash < 0 ? csRest : csRest.Left(nSlash);
        csRest = nSlash < 0 ? CString() : csRest.Mid(nSlash + 1);
        BOOL bMissing = FALSE;
        if (!HoldLevel(csName, missing, csRest.IsEmpty() ? dwFolderAccess : 0, bMissing)) {
            Release();
            return FALSE;
        }
        if (bMissing)
            break;
    }
    return TRUE;
}

HANDLE CHeldPath::OpenInside(LPCSTR pszName, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition)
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
    if (dwRefusal == ERROR_SUCCESS && info.nNumberOfLinks > 1)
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

BOOL CHeldPath::CopyInto(LPCSTR pszSource, LPCSTR pszName)
{
    // Read as the system's copy reads: a file another handle still writes (the run's log) is copied too.
    CKernelHandle hSource(CreateFileA(pszSource, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, NULL));
    if (!hSource.IsValid())
        return FALSE;
    // A read-only copy there refuses to be written: its attribute goes first.
    CKernelHandle hAttributes(OpenInside(pszName, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING));
    if (!hAttributes.IsValid() && GetLastError() != ERROR_FILE_NOT_FOUND)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (hAttributes.IsValid() && GetFileInformationByHandle(hAttributes.Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        BASIC_INFO basic = {};
        basic.fileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetInformation(hAttributes.Get(), &basic, sizeof(basic), INFO_CLASS_BASIC))
            return FALSE;
    }
    hAttributes.Reset();
    // Shared as the system's copy shares it: a file another program holds open for reading and
    // writing is overwritten in place, as it would be by the system's copy.
    CKernelHandle hTarget(OpenInside(pszName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
    if (!hTarget.IsValid() || !SetEndOfFile(hTarget.Get()))
        return FALSE;
    std::vector<BYTE> buffer(COPY_CHUNK_SIZE);
    for (;;) {
        DWORD cbRead = 0;
        if (!ReadFile(hSource.Get(), buffer.data(), COPY_CHUNK_SIZE, &cbRead, NULL))
            return FALSE;
        if (cbRead == 0)
            break;
        DWORD cbWritten = 0;
        if (!WriteFile(hTarget.Get(), buffer.data(), cbRead, &cbWritten, NULL) || cbWritten != cbRead)
            return FALSE;
    }
    FILETIME lastWrite = {};
    if (GetFileTime(hSource.Get(), NULL, NULL, &lastWrite))
        SetFileTime(hTarget.Get(), NULL, NULL, &lastWrite);
    return TRUE;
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

int HeldPathDepth(const CString& csFolder)
{
    CString csPath = csFolder;
    csPath.Replace('/', '\\');
    const int nRoot = RootLength(csPath);
    if (nRoot == 0)
        return -1;
    CString csRest = csPath.Mid(nRoot);
    csRest.Trim('\\');
    if (csRest.IsEmpty())
        return 0;
    int nDepth = 1;
    for (int i = 0; i < csRest.GetLength(); ++i) {
        if (csRest[i] == '\\' && csRest[i - 1] != '\\')
            ++nDepth;
    }
    return nDepth;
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
