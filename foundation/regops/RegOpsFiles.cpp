// The device file lists of a pass: files of the previous and of the current package in the INF,
// catalog, system, SysWOW64 and drivers folders or by full path, files in the folder of a
// registered program, and the same files in every user profile. A file in the system folder is
// deleted with file-system redirection off, so that on 64-bit Windows the native (64-bit) file
// goes and not its SysWOW64 counterpart.
#include "foundation/regops/CRegOps.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/regops/RegOpsEntries.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/system/FsRedirection.h"

#include <algorithm>
#include <memory>

namespace {

// A folder the system reports, without a trailing backslash; empty when it cannot be read.
CString SystemReportedFolder(UINT(WINAPI* pfnGetFolder)(LPSTR, UINT))
{
    char szFolder[MAX_PATH];
    UINT cch = pfnGetFolder(szFolder, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return CString();
    CString csFolder = szFolder;
    csFolder.TrimRight('\\');
    return csFolder;
}

// TRUE when the path lies below the folder (compared without regard to case, on a backslash).
BOOL IsBelowFolder(const CString& csPath, const CString& csFolder)
{
    return !csFolder.IsEmpty() && csPath.GetLength() > csFolder.GetLength() &&
           csPath[csFolder.GetLength()] == '\\' && csPath.Left(csFolder.GetLength()).CompareNoCase(csFolder) == 0;
}

// Deletes one file of a list; one in the system folder with redirection off around it.
DWORD DeleteListedFile(CLogScope& log, const CString& csFile, DWORD dwDeleteFlags)
{
    CFileUtils fileUtils;
    if (!IsBelowFolder(csFile, SystemReportedFolder(GetSystemDirectoryA)))
        return fileUtils.DeleteAFile(csFile, dwDeleteFlags);
    CRedirectionOff redirectionOff;
    log.Detail("Redirection off = %d : %s", redirectionOff.IsOff(), csFile.GetString());
    return fileUtils.DeleteAFile(csFile, dwDeleteFlags);
}

// Deletes the file in a profile folder, where its user may have made any folder on the way a link:
// through folders held from the drive down, never by ending a program, taking ownership or at the
// next restart. The folders it empties go up to, not including, the profile folder.
DWORD DeleteProfileFile(CLogScope& log, const CString& csProfile, const CString& csFile, DWORD dwDeleteFlags)
{
    std::unique_ptr<CRedirectionOff> redirectionOff;
    if (IsBelowFolder(csFile, SystemReportedFolder(GetSystemDirectoryA)))
        redirectionOff.reset(new CRedirectionOff);
    int nKeepDepth = -1;
    if (dwDeleteFlags & DELETE_UPPER_FOLDERS)
        nKeepDepth = HeldPathDepth(csProfile);
    else if (dwDeleteFlags & DELETE_FILE_REMOVE_EMPTY_FOLDER)
        nKeepDepth = std::max(HeldPathDepth(csProfile), HeldPathDepth(FolderOf(csFile)) - 1);
    CString csRefusedAt;
    const DWORD dwError = DeleteFileWithoutFollowing(csFile, nKeepDepth, csRefusedAt);
    if (dwError == ERROR_SUCCESS) {
        log.Detail("Deleted : %s", csFile.GetString());
        return DELETE_FILE_DONE;
    }
    if (dwError == LINK_REFUSED_REPARSE_POINT)
        log.Failure("a link at %s, not deleted : %s", csRefusedAt.GetString(), csFile.GetString());
    else if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
        log.Failure("not deleted : %s : error %lu", csFile.GetString(), static_cast<unsigned long>(dwError));
    return 0;
}

} // namespace

void ExpandSystemRootPath(CString& csPath)
{
    const int nRootToken = static_cast<int>(sizeof REGOPS_SYSTEMROOT_TOKEN - 1);
    const int nDriveToken = static_cast<int>(sizeof REGOPS_SYSTEMDRIVE_TOKEN - 1);
    if (csPath.Left(nRootToken).CompareNoCase(REGOPS_SYSTEMROOT_TOKEN) == 0) {
        CString csWindows = SystemReportedFolder(GetWindowsDirectoryA);
        if (!csWindows.IsEmpty())
            csPath = csWindows + csPath.Mid(nRootToken);
    } else if (csPath.Left(nDriveToken).CompareNoCase(REGOPS_SYSTEMDRIVE_TOKEN) == 0) {
        CString csSystem = SystemReportedFolder(GetSystemDirectoryA);
        if (csSystem.GetLength() >= 2)
            csPath = csSystem.Left(2) + csPath.Mid(nDriveToken);
    }
}

DWORD GetProfileImagePaths(CStringList& cslPaths)
{
    LOG_SCOPE("GetProfileImagePaths");
    cslPaths.RemoveAll();
    std::unique_ptr<KStringList> accounts(new KStringList);
    CRegistryKey(HKEY_LOCAL_MACHINE, GetRunningProgramView()).EnumSubKeys(REGOPS_PROFILE_LIST_KEY, accounts.get());
    KPOSITION pos = accounts->GetHeadPosition();
    while (pos != NULL) {
        CString csKey = CString(REGOPS_PROFILE_LIST_KEY "\\") + accounts->GetNext(pos);
        CString csFolder;
        if (!CRegistryKey(HKEY_LOCAL_MACHINE, GetRunningProgramView()).ReadBoundedString(csKey, REGOPS_PROFILE_IMAGE_PATH_VALUE,
                                                                   REGOPS_VALUE_BUFFER, csFolder))
            continue;
        ExpandSystemRootPath(csFolder);
        _log.Detail("csProfileImagePath = %s", csFolder.GetString());
        cslPaths.AddTail(csFolder);
    }
    DWORD dwCount = static_cast<DWORD>(cslPaths.GetCount());
    _log.Exit("GetProfileImagePaths : dwCount = %d", static_cast<int>(dwCount));
    return dwCount;
}

DWORD CRegOps::DeleteDeviceFiles()
{
    LOG_SCOPE("CRegOps::DeleteDeviceFiles");
    DWORD dwRetVal = DeleteDeviceFiles(REGOPS_KEY_PREV_FILES, REGOPS_DEFAULT_PREV_FILES);
    dwRetVal |= DeleteDeviceFiles(REGOPS_KEY_FILES, REGOPS_DEFAULT_FILES);
    dwRetVal |= DeleteAppPathsDeviceFiles(REGOPS_DEFAULT_APP_PATHS_FILES);
    _log.Exit("CRegOps::DeleteDeviceFiles : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}

DWORD CRegOps::DeleteDeviceFiles(LPCSTR pszFileKeyName, DWORD dwDefaultCase)
{
    LOG_SCOPE("CRegOps::DeleteDeviceFiles : pszFileKeyName = %s, dwDefaultCase = %X", RegOpsText(pszFileKeyName),
              static_cast<unsigned>(dwDefaultCase));
    const CString csRoot = ListKey(pszFileKeyName);
    DWORD dwRetVal = 0;
    IsOKToDeleteFiles();
    const CString csWindows = SystemReportedFolder(GetWindowsDirectoryA);
    const CString csSystem = SystemReportedFolder(GetSystemDirectoryA);
    if (!csWindows.IsEmpty() && !csSystem.IsEmpty()) {
        const struct {
            LPCSTR pszList;
            CString csFolder;
        } lists[] = {
            {REGOPS_FILES_INF, csWindows + REGOPS_FOLDER_INF},
            {REGOPS_FILES_CAT, csSystem + REGOPS_FOLDER_CATROOT},
            {REGOPS_FILES_VXDDLL, csSystem},
            {REGOPS_FILES_DLL, csSystem},
            {REGOPS_FILES_VXDDLL, csWindows + REGOPS_FOLDER_SYSWOW64},
            {REGOPS_FILES_SYS, csWindows + REGOPS_FOLDER_DRIVERS},
        };
        for (const auto& list : lists)
            dwRetVal |= DeleteFileList(csRoot + list.pszList, list.csFolder, dwDefaultCase, 0);
    } else {
        _log.Failure("The Windows or the system folder cannot be read");
    }
    // Values directly under the root name full paths.
    dwRetVal |= DeleteFileList(csRoot, "", dwDefaultCase, DELETE_UPPER_FOLDERS);
    _log.Exit("CRegOps::DeleteDeviceFiles : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}

DWORD CRegOps::DeleteFileList(LPCSTR pszKeyName, LPCSTR pszFilePath, DWORD dwDefaultCase, DWORD dwDeleteFlags)
{
    LOG_SCOPE("CRegOps::DeleteFileList");
    _log.Detail("pszKeyName=%s , pszFilePath=%s", RegOpsText(pszKeyName), RegOpsText(pszFilePath));
    _log.Detail(", dwDefaultCase=%X, dwDeleteFlags=%d", static_cast<unsigned>(dwDefaultCase),
                static_cast<int>(dwDeleteFlags));
    DWORD dwRetVal = 0;
    const CString csFolder = RegOpsText(pszFilePath);
    ForEachRegOpsEntry(pszKeyName, m_samListView, dwDefaultCase, [&](const REGOPS_ENTRY& entry) {
        _log.Detail("ksValueName=%s, ksValueData=%s", entry.pszName, entry.pszData);
        if (entry.bFlagsForm)
            _log.Detail("dwFlags=%X", static_cast<unsigned>(entry.dwFlags));
        if (!(entry.dwFlags & Mode()))
            return;
        CString csFile = csFolder.IsEmpty() ? CString(entry.pszName) : csFolder + "\\" + entry.pszName;
        // A file in a profile folder goes the profiles' road in every profile, its own included.
        DWORD dwOwnProfile = 0;
        if (!(entry.dwFlags & REGOPS_FLAG_EVERY_USER) || !DeleteFileFromEveryUser(csFile, dwDeleteFlags, &dwOwnProfile))
            dwRetVal |= DeleteListedFile(_log, csFile, dwDeleteFlags);
        dwRetVal |= dwOwnProfile;
    });
    _log.Exit("CRegOps::DeleteFileList : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}

BOOL CRegOps::DeleteFileFromEveryUser(LPCSTR pszFileName, DWORD dwDeleteFlags, DWORD* pdwOwnResult)
{
    LOG_SCOPE("CRegOps::DeleteFileFromEveryUser : pszFileName = %s, dwDeleteFlags = %d", RegOpsText(pszFileName),
              static_cast<int>(dwDeleteFlags));
    CStringList cslProfiles;
    GetProfileImagePaths(cslProfiles);
    CString csFile = RegOpsText(pszFileName);
    csFile.MakeUpper();
    // The rest of the path below its own profile folder: the folder must end where a backslash
    // follows, so that C:\USERS\BOB is not taken for the start of C:\USERS\BOBBY\...
    CString csRest;
    CString csOwnProfile;
    POSITION pos = cslProfiles.GetHeadPosition();
    while (pos != NULL && csRest.IsEmpty()) {
        CString csProfile = cslProfiles.GetNext(pos);
        csProfile.TrimRight('\\');
        csProfile.MakeUpper();
        if (IsBelowFolder(csFile, csProfile)) {
            csRest = csFile.Mid(csProfile.GetLength());
            csOwnProfile = csProfile;
        }
    }
    if (csRest.IsEmpty()) {
        _log.Detail("The file lies in no profile folder");
        return FALSE;
    }
    pos = cslProfiles.GetHeadPosition();
    while (pos != NULL) {
        CString csProfile = cslProfiles.GetNext(pos);
        csProfile.TrimRight('\\');
        if (csProfile.IsEmpty())
            continue;
        const DWORD dwResult = DeleteProfileFile(_log, csProfile, csProfile + csRest, dwDeleteFlags);
        if (pdwOwnResult != NULL && csProfile.CompareNoCase(csOwnProfile) == 0)
            *pdwOwnResult |= dwResult;
    }
    return TRUE;
}

DWORD CRegOps::DeleteAppPathsDeviceFiles(DWORD dwDefaultCase)
{
    LOG_SCOPE("CRegOps::DeleteAppPathsDeviceFiles : dwDefaultCase = %X", static_cast<unsigned>(dwDefaultCase));
    DWORD dwRetVal = 0;
    const CString csRoot = ListKey(REGOPS_KEY_APP_PATHS);
    std::unique_ptr<KStringList> programs(new KStringList);
    CRegistryKey(HKEY_LOCAL_MACHINE, m_samListView).EnumSubKeys(csRoot, programs.get());
    KPOSITION pos = programs->GetHeadPosition();
    while (pos != NULL) {
        LPCSTR pszProgram = programs->GetNext(pos);
        CString csFolder;
        if (!CRegistryKey(HKEY_LOCAL_MACHINE, GetRunningProgramView()).ReadBoundedString(CString(REGOPS_APP_PATHS_KEY) + pszProgram,
                                                                   REGOPS_APP_PATH_VALUE, REGOPS_VALUE_BUFFER, csFolder)) {
            _log.Detail("No App Paths folder for %s", pszProgram);
            continue;
        }
        ForEachRegOpsEntry(csRoot + "\\" + pszProgram, m_samListView, dwDefaultCase, [&](const REGOPS_ENTRY& entry) {
            _log.Detail("ksValueName=%s, ksValueData=%s", entry.pszName, entry.pszData);
            DWORD dwFlags = entry.bFlagsForm && entry.dwFlags != 0 ? entry.dwFlags : dwDefaultCase;
            if (dwFlags & Mode())
                dwRetVal |= DeleteListedFile(_log, csFolder + "\\" + entry.pszName, 0);
        });
    }
    _log.Exit("CRegOps::DeleteAppPathsDeviceFiles : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}
