// Copying and deleting single files. A deletion escalates in a fixed order (end the program that
// runs from the file, clear read-only, delete, take ownership, schedule for the next restart) and
// reports a needed restart; a copy replaces its destination without ever losing it.
#include "foundation/files/CFileUtils.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/log/LogScope.h"
#include "foundation/files/PathText.h"
#include "foundation/files/PendingFileRenames.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/Privilege.h"

#include <aclapi.h>

namespace {

// The prefix of the temporary copy that replaces a destination that could not be overwritten.
#define COPY_REPLACEMENT_PREFIX "YOR"

// The running program's own executable; it is never deleted.
BOOL IsOwnExecutable(LPCSTR pszPath)
{
    const CString csOwn = GetModulePath();
    if (csOwn.IsEmpty())
        return FALSE;
    char szFull[MAX_PATH];
    DWORD cchFull = GetFullPathNameA(pszPath, MAX_PATH, szFull, NULL);
    LPCSTR pszCompared = (cchFull != 0 && cchFull < MAX_PATH) ? szFull : pszPath;
    return lstrcmpiA(csOwn.GetString(), pszCompared) == 0;
}

BOOL IsOwnExecutable(LPCWSTR pszPath)
{
    WCHAR szOwn[MAX_PATH];
    DWORD cchOwn = GetModuleFileNameW(NULL, szOwn, MAX_PATH);
    if (cchOwn == 0 || cchOwn >= MAX_PATH)
        return FALSE;
    WCHAR szFull[MAX_PATH];
    DWORD cchFull = GetFullPathNameW(pszPath, MAX_PATH, szFull, NULL);
    LPCWSTR pszCompared = (cchFull != 0 && cchFull < MAX_PATH) ? szFull : pszPath;
    return lstrcmpiW(szOwn, pszCompared) == 0;
}

// Clears the read-only attribute, as the delete and overwrite calls refuse such files.
void ClearReadOnly(LPCSTR pszPath)
{
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
        HeldSetFileAttributes(pszPath, FILE_ATTRIBUTE_NORMAL);
}

// A fresh file beside the destination for the copy that replaces it, made through the held walk.
BOOL CopyBeside(LPCSTR pszSource, const CString& csFolder, CString& csTemporary)
{
    const DWORD dwStart = GetTickCount() ^ GetCurrentProcessId();
    for (DWORD dwTry = 0; dwTry < 64; ++dwTry) {
        csTemporary.Format("%s\\" COPY_REPLACEMENT_PREFIX "%04lX.tmp", csFolder.GetString(),
                           static_cast<unsigned long>((dwStart + dwTry) & 0xFFFF));
        if (HeldCopyFile(pszSource, csTemporary, TRUE))
            return TRUE;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return FALSE;
    }
    return FALSE;
}

// After a deletion: waits while the file is still seen, at most FILEOPS_DELETE_WAIT_POLLS steps.
void WaitUntilDeleted(CLogScope& log, CFileUtils& fileUtils, LPCSTR pszPath)
{
    int nSleeps = 0;
    while (fileUtils.IsFileExist(pszPath)) {
        ClockSleep(FILEOPS_POLL_MS);
        if (++nSleeps >= FILEOPS_DELETE_WAIT_POLLS) {
            log.Detail("ERROR IsFileExist TimeOut");
            break;
        }
    }
}

// Puts the source in place of a destination that could not be overwritten: the new file is first
// copied beside the old one, the old one is deleted (never scheduled for the restart) and the
// copy renamed. The old file stays whenever the new one cannot be put in its place.
BOOL ReplaceDestination(CLogScope& log, CFileUtils& fileUtils, LPCSTR pszSource, LPCSTR pszDestination)
{
    CString csFolder = FolderOf(pszDestination);
    CString csTemporary;
    if (csFolder.IsEmpty() || !CopyBeside(pszSource, csFolder, csTemporary)) {
        log.Failure("No temporary copy beside %s : GetLastError() = %d", pszDestination, static_cast<int>(GetLastError()));
        return FALSE;
    }
    if (!(fileUtils.DeleteAFile(pszDestination, DELETE_FILE_NO_REBOOT_DELETE) & DELETE_FILE_DONE)) {
        HeldDeleteFile(csTemporary);
        return FALSE;
    }
    if (HeldMoveFile(csTemporary, pszDestination, TRUE))
        return TRUE;
    log.Failure("HeldMoveFile(%s) : GetLastError() = %d", csTemporary.GetString(), static_cast<int>(GetLastError()));
    BOOL bCopied = HeldCopyFile(csTemporary, pszDestination, FALSE);
    HeldDeleteFile(csTemporary);
    return bCopied;
}

// Makes Administrators the owner of the open file or folder and adds a full-access entry for them
// to its access list (the entries there stay).
BOOL GrantToAdministrators(HANDLE hPath)
{
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD cbSid = sizeof(administrators);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, administrators, &cbSid))
        return FALSE;
    if (SetSecurityInfo(hPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators, NULL, NULL, NULL) !=
        ERROR_SUCCESS)
        return FALSE;
    PACL pOldDacl = NULL;
    PSECURITY_DESCRIPTOR pDescriptor = NULL;
    if (GetSecurityInfo(hPath, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, &pOldDacl, NULL, &pDescriptor) !=
        ERROR_SUCCESS)
        return FALSE;
    CLocalMemory descriptor(pDescriptor);
    // No access list at all lets everyone in, Administrators included: an added entry would shut
    // out everyone else.
    if (pOldDacl == NULL)
        return TRUE;
    EXPLICIT_ACCESSA grant = {};
    grant.grfAccessPermissions = FILE_ALL_ACCESS;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    grant.Trustee.ptstrName = reinterpret_cast<LPSTR>(administrators);
    PACL pNewDacl = NULL;
    if (SetEntriesInAclA(1, &grant, pOldDacl, &pNewDacl) != ERROR_SUCCESS)
        return FALSE;
    CLocalMemory newDacl(pNewDacl);
    return SetSecurityInfo(hPath, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, pNewDacl, NULL) ==
           ERROR_SUCCESS;
}

} // namespace

BOOL CFileUtils::IsDestinationNotNewer(LPCSTR pszSourceFile, LPCSTR pszDestinationFile)
{
    if (!IsFileExist(pszDestinationFile))
        return TRUE;
    WIN32_FILE_ATTRIBUTE_DATA destination;
    WIN32_FILE_ATTRIBUTE_DATA source;
    if (!GetFileAttributesExA(pszDestinationFile, GetFileExInfoStandard, &destination) ||
        !GetFileAttributesExA(pszSourceFile, GetFileExInfoStandard, &source))
        return FALSE;
    ULARGE_INTEGER destinationTime;
    destinationTime.LowPart = destination.ftLastWriteTime.dwLowDateTime;
    destinationTime.HighPart = destination.ftLastWriteTime.dwHighDateTime;
    ULARGE_INTEGER sourceTime;
    sourceTime.LowPart = source.ftLastWriteTime.dwLowDateTime;
    sourceTime.HighPart = source.ftLastWriteTime.dwHighDateTime;
    return destinationTime.QuadPart > sourceTime.QuadPart ? FALSE : TRUE;
}

DWORD CFileUtils::CopyAFile(const CString& csSourceFile, const CString& csDestinationFile, DWORD dwDestFlag)
{
    return CopyAFile(csSourceFile.GetString(), csDestinationFile.GetString(), dwDestFlag);
}

DWORD CFileUtils::CopyAFile(LPCSTR pszSourceFile, LPCSTR pszDestinationFile, DWORD dwDestFlag)
{
    LOG_SCOPE("CFileUtils::CopyAFile");
    _log.Detail("pszSourceFile=%s, pszDestinationFile=%s, dwDestFlag=%d", pszSourceFile,
                pszDestinationFile, static_cast<int>(dwDestFlag));
    DWORD dwRetVal = 0;
    if (!IsFileExist(pszSourceFile) ||
        ((dwDestFlag & COPY_FILE_NO_OVERWRITE_NEWER) && !IsDestinationNotNewer(pszSourceFile, pszDestinationFile)) ||
        ((dwDestFlag & COPY_FILE_OVERWRITE_OLDER_ONLY) &&
         !IsSourceVersionNotOlder(pszSourceFile, pszDestinationFile))) {
        _log.Exit("CFileUtils::CopyAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }

    CString csFolder = FolderOf(pszDestinationFile);
    if (!IsFolderExist(csFolder)) {
        _log.Detail("Creating folder %s", csFolder.GetString());
        CreateParentFolder(pszDestinationFile);
    }

    // Overwrite in place first: the old file goes only once the new one can take its place. The
    // copy is held from the drive down: a link on the way or at the destination refuses it.
    BOOL bDestinationExists = IsFileExist(pszDestinationFile);
    BOOL bCopied = HeldCopyFile(pszSourceFile, pszDestinationFile, FALSE);
    const DWORD dwCopyError = bCopied ? ERROR_SUCCESS : GetLastError();
    if (!bCopied) {
        _log.Detail("HeldCopyFile : GetLastError() = %d", static_cast<int>(dwCopyError));
        if (bDestinationExists && dwCopyError != LINK_REFUSED_REPARSE_POINT && dwCopyError != LINK_REFUSED_MORE_THAN_ONE_NAME)
            bCopied = ReplaceDestination(_log, *this, pszSourceFile, pszDestinationFile);
    }
    if (!bCopied) {
        _log.Exit("CFileUtils::CopyAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }

    for (int i = 0; i < FILEOPS_COPY_POLL_COUNT && !IsFileExist(pszDestinationFile); ++i)
        ClockSleep(FILEOPS_COPY_POLL_MS);
    DWORD dwAttributes = GetFileAttributesA(pszDestinationFile);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_READONLY))
        HeldSetFileAttributes(pszDestinationFile, FILE_ATTRIBUTE_NORMAL);
    // A deletion that an earlier step scheduled for this path would take the new file away.
    CancelPendingDeletion(pszDestinationFile);
    dwRetVal = 1;
    _log.Exit("CFileUtils::CopyAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}

BOOL CFileUtils::TakeOwnership(LPCSTR pszPath)
{
    LOG_SCOPE("CFileUtils::TakeOwnership : %s", pszPath != NULL ? pszPath : "");
    // A name in a folder that a user may change is never taken over: the grant would reach whatever
    // the user puts at that name afterwards, and the program acts on such names by name. The
    // file's own list does not count: one that shuts administrators out is why this is done.
    if (pszPath == NULL || !IsNameInsideAdminOnlyTree(pszPath)) {
        _log.Failure("not taken over, outside an administrators-only folder : %s", pszPath != NULL ? pszPath : "");
        return FALSE;
    }
    // Administrators may take and re-grant anything through these privileges; each is switched on
    // where the token holds it.
    EnableOwnProcessPrivilege(SE_TAKE_OWNERSHIP_NAME);
    EnableOwnProcessPrivilege(SE_RESTORE_NAME);
    EnableOwnProcessPrivilege(SE_BACKUP_NAME);
    // The owner and the access list are set on the handle of the path itself: a link planted there,
    // or a second name of another file, would hand the grant to what it leads to.
    CKernelHandle hPath(OpenWithoutFollowing(pszPath, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS));
    const BOOL bGranted = hPath.IsValid() && GrantToAdministrators(hPath.Get());
    _log.Exit("CFileUtils::TakeOwnership : %d", bGranted);
    return bGranted;
}

DWORD CFileUtils::DeleteAFile(const CString& csFileToDelete, DWORD dwFlags)
{
    return DeleteAFile(csFileToDelete.GetString(), dwFlags);
}

DWORD CFileUtils::DeleteAFile(LPCSTR pszFileToDelete, DWORD dwFlags)
{
    LOG_SCOPE("CFileUtils::DeleteAFile");
    _log.Detail("pszFileToDelete = %s, dwFlags = %d", pszFileToDelete, static_cast<int>(dwFlags));
    DWORD dwRetVal = 0;
    if (pszFileToDelete == NULL || IsOwnExecutable(pszFileToDelete) || (dwFlags & DELETE_FILE_SKIP) ||
        !IsFileExist(pszFileToDelete)) {
        _log.Exit("CFileUtils::DeleteAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }

    // A program that runs from the file holds it open: end it first.
    CString csUpperPath = pszFileToDelete;
    csUpperPath.MakeUpper();
    if (csUpperPath.Find(".EXE") >= 0 && TerminateApp(csUpperPath))
        ClockSleep(FILEOPS_TOOL_PAUSE_MS);

    // Held from the drive down (a read-only file too): a link on the way or at the file, or a file
    // of more than one name, refuses it, and such a refusal never escalates.
    DWORD dwError = ERROR_SUCCESS;
    if (HeldDeleteFile(pszFileToDelete)) {
        dwRetVal |= DELETE_FILE_DONE;
        WaitUntilDeleted(_log, *this, pszFileToDelete);
    } else {
        dwError = GetLastError();
    }
    _log.Detail("GetLastError() = %d", static_cast<int>(dwError));
    BOOL bRefused = dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION;

    if (!(dwRetVal & DELETE_FILE_DONE) && dwError == ERROR_ACCESS_DENIED && (dwFlags & DELETE_FILE_NO_FORCE)) {
        dwRetVal = DELETE_FILE_ACCESS_REFUSED;
        _log.Exit("CFileUtils::DeleteAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }

    if (!(dwRetVal & DELETE_FILE_DONE) && bRefused && !(dwFlags & DELETE_FILE_NO_FORCE)) {
        _log.Detail("Doing TakeOwn method..");
        if (TakeOwnership(pszFileToDelete)) {
            ClockSleep(FILEOPS_TOOL_PAUSE_MS);
            if (HeldDeleteFile(pszFileToDelete)) {
                dwRetVal |= DELETE_FILE_DONE;
                WaitUntilDeleted(_log, *this, pszFileToDelete);
                ClockSleep(FILEOPS_POLL_MS);
            }
        }
    }

    if (!(dwRetVal & DELETE_FILE_DONE) && bRefused && !(dwFlags & DELETE_FILE_NO_REBOOT_DELETE)) {
        _log.Detail("Doing MoveFileEx method..");
        if (DeletePathOnReboot(pszFileToDelete)) {
            _log.Reboot("From DeleteAFile(%s) : DELETE_FILE_REBOOT_REQUIRED", pszFileToDelete);
            dwRetVal |= DELETE_FILE_DONE | DELETE_FILE_REBOOT_REQUIRED;
        } else {
            _log.Detail("Fail: MoveFileEx - %s : GetLastError() = %d", pszFileToDelete, static_cast<int>(GetLastError()));
        }
    }

    // Clean-up after a deletion that happened now (not one left for the restart).
    if ((dwRetVal & DELETE_FILE_DONE) && !(dwRetVal & DELETE_FILE_REBOOT_REQUIRED)) {
        if (dwFlags & DELETE_FILE_WAIT_UNTIL_GONE) {
            for (int i = 0; i < FILEOPS_GONE_WAIT_POLLS && IsFileExist(pszFileToDelete); ++i)
                ClockSleep(FILEOPS_POLL_MS);
        }
        if (dwFlags & DELETE_FILE_REMOVE_EMPTY_FOLDER) {
            CString csFolder = FolderOf(pszFileToDelete);
            if (!csFolder.IsEmpty() && !HeldRemoveFolder(csFolder)) {
                ClockSleep(FILEOPS_POLL_MS);
                HeldRemoveFolder(csFolder);
            }
        }
        if (dwFlags & DELETE_UPPER_FOLDERS)
            dwRetVal |= DeleteUpperFolders(pszFileToDelete);
    }
    _log.Exit("CFileUtils::DeleteAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}

DWORD CFileUtils::DeleteAFile(LPCWSTR pszFileToDelete, DWORD dwFlags)
{
    LOG_SCOPE("CFileUtils::DeleteAFile");
    _log.Detail("pszFileToDelete = %S, dwFlags = %d", pszFileToDelete, static_cast<int>(dwFlags));
    DWORD dwRetVal = 0;
    if (pszFileToDelete == NULL || IsOwnExecutable(pszFileToDelete) || (dwFlags & DELETE_FILE_SKIP)) {
        _log.Exit("CFileUtils::DeleteAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }
    // The held walk goes by the program's code page: a name it cannot carry is not deleted.
    char szPath[MAX_PATH];
    BOOL bLost = FALSE;
    const int cch = WideCharToMultiByte(CP_ACP, 0, pszFileToDelete, -1, szPath, MAX_PATH, NULL, &bLost);
    DWORD dwAttributes = GetFileAttributesW(pszFileToDelete);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (cch <= 0 || bLost)) {
        _log.Failure("%S has no name in the program's code page, not deleted", pszFileToDelete);
    } else if (dwAttributes != INVALID_FILE_ATTRIBUTES) {
        DWORD dwError = ERROR_SUCCESS;
        if (HeldDeleteFile(szPath)) {
            dwRetVal |= DELETE_FILE_DONE;
            ClockSleep(FILEOPS_POLL_MS);
        } else {
            dwError = GetLastError();
        }
        _log.Detail("GetLastError() = %d", static_cast<int>(dwError));
        if (dwError == ERROR_ACCESS_DENIED && (dwFlags & DELETE_FILE_NO_FORCE))
            dwRetVal = DELETE_FILE_ACCESS_REFUSED;
        else if (dwFlags & DELETE_UPPER_FOLDERS)
            dwRetVal |= DeleteUpperFolders(pszFileToDelete);
    }
    _log.Exit("CFileUtils::DeleteAFile : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}
