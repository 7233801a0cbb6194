// The run's own work folder: made with a random name and the administrators-only list, written
// through the held walk, removed without following links.
#include "foundation/files/RunWorkFolder.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

// m_csFolder is the object's only state: a path when the folder was made, empty when either step
// failed. IsReady, the write methods and the destructor all go by it.
CRunWorkFolder::CRunWorkFolder(LPCSTR pszPrefix)
{
    LOG_SCOPE("CRunWorkFolder::CRunWorkFolder : pszPrefix = %s", pszPrefix != NULL ? pszPrefix : "");
    // Starts empty so that the failure log has a text to print even when no folder was found.
    char szTemp[MAX_PATH] = "";
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) || !CreateUniqueAdminOnlyFolder(szTemp, pszPrefix, m_csFolder)) {
        _log.Failure("No fresh folder in %s : GetLastError() = %lu", szTemp, GetLastError());
        m_csFolder.Empty();
    }
    _log.Exit("CRunWorkFolder::CRunWorkFolder : m_csFolder = %s", m_csFolder.GetString());
}

// Returns early for a folder that was never made, so the removal is not called with an empty path.
// Handles given out by CreateNewFile are not tracked or closed here; their callers close them
// first.
CRunWorkFolder::~CRunWorkFolder()
{
    if (m_csFolder.IsEmpty())
        return;
    LOG_SCOPE("CRunWorkFolder::~CRunWorkFolder : %s", m_csFolder.GetString());
    // A folder left behind is the administrators' alone: nothing can be planted in it.
    if (!RemoveTreeWithoutFollowing(m_csFolder))
        _log.Failure("%s could not be removed now", m_csFolder.GetString());
}

// Does not look at IsReady: without a folder the result would be "\name", at the top of the
// current drive. Callers have to check first, as the two methods below do.
CString CRunWorkFolder::PathOf(LPCSTR pszName) const
{
    return m_csFolder + "\\" + (pszName != NULL ? pszName : "");
}

// The length comes from the CString, so no closing zero is written and an empty text gives an
// empty file.
BOOL CRunWorkFolder::WriteFile(LPCSTR pszName, const CString& csText) const
{
    LOG_SCOPE("CRunWorkFolder::WriteFile : pszName = %s", pszName != NULL ? pszName : "");
    BOOL bRetVal = FALSE;
    if (!IsReady())
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        bRetVal = HeldWriteFile(PathOf(pszName), csText.GetString(), static_cast<DWORD>(csText.GetLength()));
    if (!bRetVal)
        _log.Failure("%s cannot be written, error = %lu", PathOf(pszName).GetString(), GetLastError());
    _log.Exit("CRunWorkFolder::WriteFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// CREATE_NEW refuses a name that is already there, whereas WriteFile replaces it. The caller has
// to close the handle.
HANDLE CRunWorkFolder::CreateNewFile(LPCSTR pszName) const
{
    LOG_SCOPE("CRunWorkFolder::CreateNewFile : pszName = %s", pszName != NULL ? pszName : "");
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (!IsReady())
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        hFile = HeldCreateFile(PathOf(pszName), GENERIC_WRITE, 0, CREATE_NEW);
    if (hFile == INVALID_HANDLE_VALUE)
        _log.Failure("%s cannot be made, error = %lu", PathOf(pszName).GetString(), GetLastError());
    return hFile;
}
