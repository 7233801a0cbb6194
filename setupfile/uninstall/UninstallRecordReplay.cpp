// The replay of the uninstall records of one device: the copies of its installed setup INI files,
// newest first, take away what the install added; then the applications bound to the device go.
#include "setupfile/engine/KINIFile.h"

#include "device/inf/InfCodes.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"
#include "setupfile/uninstall/UninstallRegistry.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/SystemFolders.h"

namespace {

#define HKLM_ROOT_NAME "HKLM"
#define HKCR_ROOT_NAME "HKCR"

} // namespace

void KINIFile::DeleteEmptyRegKeys(LPCSTR pszInstallSection, LPCSTR pszRoot, HKEY hRoot)
{
    LOG_SCOPE("KINIFile::DeleteEmptyRegKeys : %s", pszRoot);
    KRegEntryList entries;
    GetRegEntries(pszInstallSection, pszRoot, &entries, TRUE, NULL, 0);
    CStringList cslKeys(10);
    GetRegEntryKeys(&entries, &cslKeys);
    _log.Line("%s: klAddRegInfoList.GetCount() = %d, cslKeyList.GetCount() = %d", pszRoot, (int)entries.GetCount(),
              (int)cslKeys.GetCount());
    const std::vector<REGSAM> views = hRoot == HKEY_LOCAL_MACHINE ? GetSectionKeyViews() : std::vector<REGSAM>{0};
    for (REGSAM view : views) {
        CRegistryKey registry(hRoot, view);
        for (POSITION pos = cslKeys.GetHeadPosition(); pos != NULL;) {
            const CString csKey = cslKeys.GetNext(pos);
            // A line without a key names the root itself, which is never deleted.
            if (csKey.IsEmpty() || csKey.CompareNoCase(INF_EMPTY_FIELD) == 0)
                continue;
            if (registry.IsKeyPresent(csKey) && registry.IsKeyEmpty(csKey))
                registry.DeleteKeyTree(csKey, TRUE, FALSE, TRUE);
        }
    }
}

void KINIFile::DeleteEntrySizes(KRegEntryList& delRegEntries)
{
    LOG_SCOPE("KINIFile::DeleteEntrySizes");
    for (KPOSITION pos = delRegEntries.GetHeadPosition(); pos != NULL;) {
        const KRegEntry* pEntry = delRegEntries.GetNext(pos);
        CString csSubKey(pEntry->ksSubKey.GetText());
        csSubKey.MakeUpper();
        if (lstrcmpiA(pEntry->ksValueName.GetText(), UNINSTALL_VALUE_STRING) != 0 ||
            csSubKey.Find(UNINSTALL_ROOT_TEXT_UPPER "\\") < 0)
            continue;
        for (REGSAM view : GetSectionKeyViews()) {
            CRegistryKey registry(HKEY_LOCAL_MACHINE, view);
            if (registry.IsKeyPresent(pEntry->ksSubKey.GetText()) &&
                registry.DeleteValue(pEntry->ksSubKey.GetText(), UNINSTALL_VALUE_ESTIMATED_SIZE))
                _log.Line("%s : %s deleted", pEntry->ksSubKey.GetText(), UNINSTALL_VALUE_ESTIMATED_SIZE);
        }
    }
}

DWORD KINIFile::ReplayUninstallINIFile(LPCSTR pszINIFileName, DWORD dwFlags, UNINSTALL_INI_DATA* pData)
{
    LOG_SCOPE("KINIFile::ReplayUninstallINIFile : %s", pszINIFileName);
    DWORD dwRetFlags = 0;
    char szSection[INI_TEXT_SIZE] = {};
    DWORD dwFileFlags = 0;
    LPCSTR pszTag = pData != NULL && pData->szSectionTag[0] != '\0' ? pData->szSectionTag : INI_SECTION_TAG_TASKS;
    if (!CInf::Initialize(pszINIFileName, TRUE) ||
        !GetINIInfo(pszTag, szSection, &dwFileFlags, INI_INFO_ACCEPT_UNTYPED)) {
        _log.Exit("KINIFile::ReplayUninstallINIFile : unreadable, kept");
        return 0;
    }
    dwRetFlags |= dwFileFlags & (INI_FLAG_REFRESH_DESKTOP | INI_FLAG_REFRESH_CPANEL);
    if (!IsValidINIFile(dwFileFlags | dwFlags, pszINIFileName)) {
        char szValue[INF_FIELD_SIZE] = {};
        const BOOL bRegOps = GetLineFieldWhere(INI_SECTION_VERSION, INI_KEY_REG_OPS_PATH, 0, szValue, 0, 0);
        CloseInf();
        if (bRegOps) {
            // The uninstall engine replays the registry operations itself: only the record goes.
            HeldDeleteFile(pszINIFileName);
        }
        _log.Exit("KINIFile::ReplayUninstallINIFile : not valid");
        return dwRetFlags;
    }
    // The services the file created are stopped and deleted before their files go.
    ProcessServicesUninstall(pszINIFileName, szSection);
    InstallINFRegisterDLLsSection(szSection, REGISTER_DLLS_UNREGISTER_MODE);
    UninstallPreCopyFiles(szSection);
    UninstallInstallShield(dwFileFlags);
    dwRetFlags |= dwFileFlags;
    RemoveUserRegMovedFromSystem(szSection);
    if (ProcessINIFile(szSection, UNINSTALL_REPLAY_PROCESS_OPTIONS) == 0) {
        CloseInf();
        _log.Exit("KINIFile::ReplayUninstallINIFile : section processing failed, kept");
        return dwRetFlags;
    }
    dwRetFlags |= UNINSTALL_RESULT_SECTION_RAN;
    // The section processing deleted the HKLM lines in the system's view itself and left the
    // rest to the system's INF installer, which kept values of some types: the program deletes
    // them in its own view as well, where that installer wrote them.
    KRegEntryList delRegEntries;
    GetRegEntriesByFlags(szSection, HKLM_ROOT_NAME, INF_REGLINES_DELREG, &delRegEntries, NULL);
    for (REGSAM view : GetSectionKeyViews()) {
        for (KPOSITION pos = delRegEntries.GetHeadPosition(); pos != NULL && view != GetSystemKeyView();)
            ApplyDelRegEntry(*delRegEntries.GetNext(pos), view);
    }
    // The install put the size of the application into the Add/Remove entry whose command the
    // section wrote: that value is this program's own and goes with the command, so that the entry
    // goes once empty.
    DeleteEntrySizes(delRegEntries);
    DeleteEmptyRegKeys(szSection, HKLM_ROOT_NAME, HKEY_LOCAL_MACHINE);
    DeleteEmptyRegKeys(szSection, HKCR_ROOT_NAME, HKEY_CLASSES_ROOT);
    if ((dwFlags & UNINSTALL_REPLAY_REPORT_SELF_COPY) != 0 && pData != NULL) {
        // The record holds the section's copy lines turned into deletions.
        KCopyFileList files;
        GetCopyFilesInfo(szSection, TRUE, &files);
        const CString csProgram = GetModulePath();
        for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;) {
            const KCopyFile* pFile = files.GetNext(pos);
            if (csProgram.CompareNoCase(pFile->ksDestPath.GetText()) == 0) {
                pData->bSelfCopied = 1;
                lstrcpynA(pData->szSelfPath, csProgram, sizeof pData->szSelfPath);
            }
        }
    }
    if (DeleteShortcut(pszINIFileName, szSection))
        dwRetFlags |= UNINSTALL_RESULT_SHORTCUT_REMOVED;
    if (UninstallIniDefinedCabs(pszINIFileName))
        dwRetFlags |= UNINSTALL_RESULT_CAB_RESTART;
    CloseInf();
    // A copy of the program outside its installed folder (a package, a pre-install) may be run
    // again: the records stay for the installed program's own uninstall.
    if (m_pSetupParms != NULL && m_pSetupParms->ePreInstallMode == 0 && IsRunFromInstalledFolder()) {
        HeldDeleteFile(pszINIFileName);
        _log.Line("UninstallINIFile:DeleteFileA = %s", pszINIFileName);
    }
    _log.Exit("KINIFile::ReplayUninstallINIFile : dwRetFlags = %lu", dwRetFlags);
    return dwRetFlags;
}

DWORD KINIFile::UninstallINIFiles(DWORD dwFlags, UNINSTALL_INI_DATA* pData)
{
    LOG_SCOPE("KINIFile::UninstallINIFiles : dwFlags = %lu", dwFlags);
    if (!m_bInitialized || pData == NULL) {
        _log.Exit("KINIFile::UninstallINIFiles : not initialised, dwRetFlags = 0");
        return 0;
    }
    _log.Line("szUninstallPath = %s", pData->szUninstallINIFolder);
    DWORD dwRetFlags = 0;
    KStringList files;
    // Only records where only administrators write are replayed: a record is a list of things to
    // delete and programs to run.
    if (!IsBelowProgramFiles(pData->szUninstallINIFolder)) {
        _log.Failure("%s is not below Program Files: no record replayed", pData->szUninstallINIFolder);
    } else if (LocateINIFileNames(pData->szUninstallINIFolder, &files)) {
        SortINIFiles(&files, INI_SORT_DESCENDING);
        // Every application goes before any file is undone: an uninstaller may need what the
        // files provide. Its lines are those of the section the files are undone by.
        const LPCSTR pszTag = pData->szSectionTag[0] != '\0' ? pData->szSectionTag : INI_SECTION_TAG_TASKS;
        for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;)
            DoInstallAppSectionOnly(files.GetNext(pos), UNINSTALL_REPLAY_APP_PASS, pszTag);
        for (KPOSITION pos = files.GetHeadPosition(); pos != NULL;)
            dwRetFlags |= ReplayUninstallINIFile(files.GetNext(pos), dwFlags, pData);
        // Goes only once empty.
        HeldRemoveFolder(pData->szUninstallINIFolder);
    }
    if ((dwFlags & UNINSTALL_REPLAY_SKIP_APPS) == 0 && !IsSpeedInstallation(UNINSTALL_SPEED_INSTALL_QUERY))
        UninstallAppsInstalledByINIFile(m_szDriverPath, &dwRetFlags);
    _log.Line("KINIFile::UninstallINIFiles : dwRetFlags = %d", (int)dwRetFlags);
    _log.Exit("KINIFile::UninstallINIFiles : dwRetFlags = %lu", dwRetFlags);
    return dwRetFlags;
}
