// Tracked temporary folders and files. Elevated code later runs from what is put here, so each
// folder is made fresh and open to administrators only (a folder that someone else made first is
// never used), and only what lies below the Windows temporary folder is ever deleted for a record.
#include "foundation/files/TrackedTempFolders.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/files/SavedFilesFolder.h"
#include "foundation/system/SystemFolders.h"

#include <cstring>
#include <memory>

namespace {

// Characters that make a name more than one plain name in one folder.
#define NAME_FORBIDDEN_CHARS "\\/:*?\"<>|"
// The name of the fresh folder that holds a copied file: this text and a number no one can guess.
#define COPIED_TEMP_FOLDER_PREFIX "YOR"

DWORD RecordView() { return GetSystemKeyView(); }

BOOL IsPlainName(LPCSTR pszName)
{
    return pszName != NULL && *pszName != '\0' && strpbrk(pszName, NAME_FORBIDDEN_CHARS) == NULL &&
           strcmp(pszName, ".") != 0 && strcmp(pszName, "..") != 0;
}

// The Windows temporary folder (created when missing) followed by the name; FALSE when it does
// not fit in MAX_PATH.
BOOL BuildTempPath(LPCSTR pszName, CString& csPath)
{
    char szTemp[MAX_PATH];
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE))
        return FALSE;
    csPath = CString(szTemp) + pszName;
    return csPath.GetLength() < MAX_PATH;
}

BOOL Record(LPCSTR pszKey, const CString& csPath)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, RecordView());
    key.CreateKey(pszKey);
    return key.WriteString(CString(pszKey), csPath, csPath);
}

BOOL SetAdminOnlyAccess(const CString& csPath)
{
    CAdminOnlySecurity security;
    return security.Get() != NULL &&
           SetFileSecurityA(csPath, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, security.Get());
}

// Drops the record of an item that is gone (or that was refused: it is never followed); one that
// could not be removed stays recorded, so that a later clean-up tries again.
void ForgetUnlessStillThere(CLogScope& log, CRegistryKey& key, LPCSTR pszKey, LPCSTR pszPath, BOOL bStillThere)
{
    if (bStillThere)
        log.Failure("Not removed, record kept: %s", pszPath);
    else
        key.DeleteValue(pszKey, pszPath);
}

} // namespace

BOOL CreateTrackedTempFolder(LPCSTR pszFolderName, LPSTR pszPath)
{
    LOG_SCOPE("CreateTrackedTempFolder : pszFolderName = %s", pszFolderName != NULL ? pszFolderName : "");
    BOOL bRetVal = FALSE;
    if (pszPath != NULL)
        pszPath[0] = '\0';
    CString csFolder;
    if (pszPath == NULL || !IsPlainName(pszFolderName) || !BuildTempPath(pszFolderName, csFolder)) {
        _log.Failure("Not a folder name in the temporary folder: %s", pszFolderName != NULL ? pszFolderName : "");
    } else if (!CreateAdminOnlyFolder(csFolder)) {
        _log.Failure("CreateAdminOnlyFolder(%s) : GetLastError() = %lu", csFolder.GetString(), GetLastError());
    } else {
        if (!Record(CREATED_TEMP_FOLDERS_KEY, csFolder))
            _log.Failure("Not recorded: %s", csFolder.GetString());
        strcpy(pszPath, csFolder);
        bRetVal = TRUE;
    }
    _log.Exit("CreateTrackedTempFolder : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CreateFreshTrackedTempFolder(LPCSTR pszStem, CString& csFolder)
{
    LOG_SCOPE("CreateFreshTrackedTempFolder : pszStem = %s", pszStem != NULL ? pszStem : "");
    // The stem is only the start of the name: anyone may make names in the temporary folder, so a
    // name that could be known beforehand (the stem, or the stem and a count) could all be taken
    // first and the step would go without its folder.
    char szTemp[MAX_PATH] = "";
    CString csPath;
    BOOL bRetVal = FALSE;
    if (!IsPlainName(pszStem)) {
        _log.Failure("Not a folder name in the temporary folder: %s", pszStem != NULL ? pszStem : "");
    } else if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) || !CreateUniqueAdminOnlyFolder(szTemp, pszStem, csPath)) {
        _log.Failure("CreateUniqueAdminOnlyFolder(%s) : GetLastError() = %lu", szTemp, GetLastError());
    } else {
        if (!Record(CREATED_TEMP_FOLDERS_KEY, csPath))
            _log.Failure("Not recorded: %s", csPath.GetString());
        csFolder = csPath;
        bRetVal = TRUE;
    }
    _log.Exit("CreateFreshTrackedTempFolder : bRetVal = %d, csFolder = %s", bRetVal, bRetVal ? csPath.GetString() : "");
    return bRetVal;
}

BOOL IsTrackedTempFolder(LPCSTR pszFolder)
{
    if (pszFolder == NULL || *pszFolder == '\0' || !IsInsideWindowsTempFolder(pszFolder))
        return FALSE;
    CRegistryKey key(HKEY_LOCAL_MACHINE, RecordView());
    CString csRecorded;
    return key.ReadBoundedString(CREATED_TEMP_FOLDERS_KEY, pszFolder, MAX_PATH, csRecorded) &&
           csRecorded.CompareNoCase(pszFolder) == 0;
}

BOOL CopyFileToTrackedTempFolder(LPCSTR pszSourceFile, LPCSTR pszFileName, LPSTR pszPath)
{
    LOG_SCOPE("CopyFileToTrackedTempFolder : pszSourceFile = %s, pszFileName = %s",
              pszSourceFile != NULL ? pszSourceFile : "", pszFileName != NULL ? pszFileName : "");
    BOOL bRetVal = FALSE;
    if (pszPath != NULL)
        pszPath[0] = '\0';
    char szTemp[MAX_PATH];
    CString csFolder;
    CString csTarget;
    if (pszPath == NULL || pszSourceFile == NULL || !IsPlainName(pszFileName) ||
        !GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        _log.Failure("Not a file name in the temporary folder: %s", pszFileName != NULL ? pszFileName : "");
    } else if (!CreateUniqueAdminOnlyFolder(szTemp, COPIED_TEMP_FOLDER_PREFIX, csFolder)) {
        // The copy goes into a folder of its own: a fixed name in the shared temporary folder can
        // be taken first by anyone.
        _log.Failure("CreateUniqueAdminOnlyFolder(%s) : GetLastError() = %lu", szTemp, GetLastError());
    } else if ((csTarget = csFolder + "\\" + pszFileName).GetLength() >= MAX_PATH ||
               !CopyFileA(pszSourceFile, csTarget, TRUE)) {
        _log.Failure("CopyFileA(%s) : GetLastError() = %lu", csTarget.GetString(), GetLastError());
        RemoveDirectoryA(csFolder);
    } else {
        SetFileAttributesA(csTarget, FILE_ATTRIBUTE_NORMAL);
        if (!SetAdminOnlyAccess(csTarget))
            _log.Failure("SetFileSecurityA(%s) : GetLastError() = %lu", csTarget.GetString(), GetLastError());
        if (!Record(CREATED_TEMP_FOLDERS_KEY, csFolder) || !Record(COPIED_TEMP_FILES_KEY, csTarget))
            _log.Failure("Not recorded: %s", csTarget.GetString());
        strcpy(pszPath, csTarget);
        bRetVal = TRUE;
    }
    _log.Exit("CopyFileToTrackedTempFolder : bRetVal = %d", bRetVal);
    return bRetVal;
}

void DeleteCreateTempFolderAndFiles()
{
    LOG_SCOPE("DeleteCreateTempFolderAndFiles");
    CRegistryKey key(HKEY_LOCAL_MACHINE, RecordView());
    CFileUtils fileUtils;

    // Each record names an item below the Windows temporary folder; its record goes once the item is
    // gone, and stays for an item that could not be removed.
    auto removeRecorded = [&](LPCSTR pszRecordKey, LPCSTR pszWhat, BOOL (*pfnRemove)(CFileUtils&, LPCSTR),
                              BOOL (*pfnExists)(CFileUtils&, LPCSTR)) {
        std::unique_ptr<KStringList> pItems(new KStringList);
        key.EnumValueDataStrings(pszRecordKey, pItems.get());
        for (KPOSITION pos = pItems->GetHeadPosition(); pos != NULL;) {
            LPCSTR pszItem = pItems->GetNext(pos);
            _log.Detail("%s = %s", pszWhat, pszItem);
            BOOL bInside = IsInsideWindowsTempFolder(pszItem);
            if (bInside)
                pfnRemove(fileUtils, pszItem);
            else
                _log.Failure("Refused to delete %s", pszItem);
            ForgetUnlessStillThere(_log, key, pszRecordKey, pszItem, bInside && pfnExists(fileUtils, pszItem));
        }
    };
    removeRecorded(
        COPIED_TEMP_FILES_KEY, "csFile", [](CFileUtils& fu, LPCSTR p) -> BOOL { return fu.DeleteAFile(p, 0) != 0; },
        [](CFileUtils& fu, LPCSTR p) -> BOOL { return fu.IsFileExist(p); });
    removeRecorded(
        CREATED_TEMP_FOLDERS_KEY, "csFolder", [](CFileUtils& fu, LPCSTR p) -> BOOL { return fu.DeleteFolder(p, 0); },
        [](CFileUtils& fu, LPCSTR p) -> BOOL { return fu.IsFolderExist(p); });
    // The save run's folder is one of them: its record goes with it.
    ForgetSavedFilesFolderIfGone();
}
