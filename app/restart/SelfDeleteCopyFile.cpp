// Making, holding and removing the self-deleting copy's file.
#include "app/restart/SelfDeleteCopyFile.h"

#include "app/restart/SelfDeleteCopy.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

namespace {

// Read access; others may read and start it too, but nobody may write, rename or delete it while
// it is held.
constexpr DWORD SELF_DELETE_HOLD_ACCESS = GENERIC_READ;
constexpr DWORD SELF_DELETE_HOLD_SHARE = FILE_SHARE_READ;

} // namespace

BOOL CSelfDeleteCopyFile::Create(DWORD dwMode, LPCSTR pszProgramPath)
{
    LOG_SCOPE("CreateSelfDeleteCopy : dwMode = %lX", dwMode);
    RemoveUnstarted();
    // Only a copy of this program can later delete the uninstaller; anything else is not copied.
    CFileUtils fu;
    if (!fu.DuZORFile(pszProgramPath)) {
        _log.Failure("%s is no copy of this program: no copy made", pszProgramPath);
        return FALSE;
    }
    char szTemp[MAX_PATH] = {};
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        _log.Failure("the Windows temporary folder is unknown, error = %lu", GetLastError());
        return FALSE;
    }
    CString csName;
    GetProgramFolderName(dwMode, pszProgramPath, csName);
    CString csFolder;
    if (!CreateUniqueAdminOnlyFolder(szTemp, (csName.IsEmpty() ? CString(SELF_DELETE_FOLDER_FALLBACK) : csName) +
                                                 "." SELF_DELETE_FOLDER_MARK,
                                     csFolder)) {
        _log.Failure("no folder for the copy in %s, error = %lu", szTemp, GetLastError());
        return FALSE;
    }
    const CString csCopy = csFolder + "\\" SELF_DELETE_COPY_FILE_NAME;
    if (!CopyFileA(pszProgramPath, csCopy, TRUE)) {
        _log.Failure("copy of %s to %s failed, error = %lu", pszProgramPath, csCopy.GetString(), GetLastError());
        RemoveDirectoryA(csFolder);
        return FALSE;
    }
    SetFileAttributesA(csCopy, FILE_ATTRIBUTE_NORMAL);
    m_csFolder = csFolder;
    m_csPath = csCopy;
    m_bStarted = FALSE;
    m_hHold.Reset(CreateFileA(csCopy, SELF_DELETE_HOLD_ACCESS, SELF_DELETE_HOLD_SHARE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL));
    if (!m_hHold.IsValid()) {
        _log.Failure("the copy %s could not be held, error = %lu", csCopy.GetString(), GetLastError());
        RemoveUnstarted();
        return FALSE;
    }
    _log.Exit("CreateSelfDeleteCopy : %s", csCopy.GetString());
    return TRUE;
}

void CSelfDeleteCopyFile::MarkStarted()
{
    m_bStarted = TRUE;
    m_hHold.Reset();
}

void CSelfDeleteCopyFile::RemoveUnstarted()
{
    if (m_bStarted || m_csPath.IsEmpty())
        return;
    LOG_SCOPE("CSelfDeleteCopyFile::RemoveUnstarted : %s", m_csPath.GetString());
    m_hHold.Reset();
    // The folder is the administrators' own and was made fresh for the copy: nothing else is in it.
    if (!DeleteFileA(m_csPath) || !RemoveDirectoryA(m_csFolder))
        _log.Failure("the copy or its folder %s stays, error = %lu", m_csFolder.GetString(), GetLastError());
    m_csPath.Empty();
    m_csFolder.Empty();
}
