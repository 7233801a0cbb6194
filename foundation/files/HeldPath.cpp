// The walk: each folder is opened through the handle of the one above it, as itself, and held
// without delete sharing, which is what renaming or removing it needs. Some platforms follow a link
// even when asked to open it as itself and show it only in the attributes of its path: there the
// path is looked at before and after each open, which the held folders above keep meaning the same.
#include "foundation/files/HeldPath.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/HandleRelativeFiles.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/system/PlatformBitness.h"
#include "foundation/system/SystemFolders.h"

namespace {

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

BOOL SplitFullPath(LPCSTR pszPath, CString& csFolder, CString& csName)
{
    char szFull[MAX_PATH];
    const DWORD cch = pszPath != NULL && *pszPath != '\0' ? GetFullPathNameA(pszPath, MAX_PATH, szFull, NULL) : 0;
    CString csFull(cch != 0 && cch < MAX_PATH ? szFull : "");
    csFull.Replace('/', '\\');
    const int nLast = csFull.ReverseFind('\\');
    if (nLast < 0 || nLast == csFull.GetLength() - 1) {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    csFolder = csFull.Left(nLast);
    if (csFolder.GetLength() == 2 && csFolder[1] == ':')
        csFolder += '\\';
    csName = csFull.Mid(nLast + 1);
    return TRUE;
}
