// CUninstall: the files a device's package put on the system: which of them go, which are kept
// (shared, listed by another installed OEM INF, protected, the running program, missing), and
// their deletion now or at the restart.
#include "uninstall/run/CUninstall.h"

#include "device/CDynamicApi.h"
#include "device/difx/DriverStoreSearch.h"
#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ComparableText.h"
#include "foundation/files/FileList.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/GuardedFileDeletion.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/files/SavedFilesFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "uninstall/devicelist/UninstallCandidates.h"
#include "uninstall/removal/SystemFileProtection.h"
#include "uninstall/run/UninstallNames.h"

#include <memory>
#include <utility>
#include <vector>

#ifndef SUOI_FORCEDELETE
#define SUOI_FORCEDELETE 0x00000001
#endif

namespace {

struct PROTECTED_NAME_GROUP {
    const char* const* ppszNames;
    int nNames;
    const char* pszLogText;
};

const char* const kSystemFiles[] = {"NTKERN.VXD", "CCPORT.SYS", "WDMMDMLD.VXD", "USBSER.SYS", "WDMSTUB.SYS"};
const char* const kSerialWaveFiles[] = {"SERWAVE.VXD", "SERWVDRV.DRV", "VMODCTL.DLL"};
const PROTECTED_NAME_GROUP kProtectedNames[] = {
    {kSystemFiles, 5, "FAILED Do not delete OS System File : csFileName = %s"},
    {kSerialWaveFiles, 3, "FAILED Do not delete OS System Serwave File : csFileName = %s"},
};

BOOL IsListedNoCase(const CStringList& list, const CString& csText)
{
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        if (list.GetNext(pos).CompareNoCase(csText) == 0)
            return TRUE;
    }
    return FALSE;
}

// Appends the path unless the list holds it already (any case).
BOOL AddUnique(CStringList& list, const CString& csPath)
{
    if (IsListedNoCase(list, csPath))
        return FALSE;
    list.AddTail(csPath);
    return TRUE;
}

// The text with its last ".INF" (any case) replaced.
CString ReplaceInfExtension(const CString& csPath, LPCSTR pszExtension)
{
    CString csUpper = csPath;
    csUpper.MakeUpper();
    const int iDot = csUpper.ReverseFind('.');
    if (iDot < 0 || csUpper.Mid(iDot) != ".INF")
        return CString();
    return csPath.Left(iDot) + pszExtension;
}

// The target paths (upper case) that the installed OEM INFs of the INF folder list, except the
// packages whose files are being removed: another driver package still uses them. A removed
// package named by an INF outside the INF folder (its package or store copy) has its published
// copy there under an "oem<n>.inf" name, with the same text: that copy is the package's own when
// it is the only OEM INF of that text. A text published twice is another package's too, and a
// removed package named by its published OEM INF has no other copy.
void CollectFilesOfOtherOemInfs(const CStringList& cslRemovedInfs, CStringList& cslListed)
{
    LOG_SCOPE("CUninstall :: CollectFilesOfOtherOemInfs");
    const CString csWindows = CSetupFilesInfo::WindowsFolder();
    if (csWindows.IsEmpty())
        return;
    CStringList cslOemInfs;
    GetFileList(cslOemInfs, csWindows + SETUPFILES_OEM_INFS, FALSE, TRUE, TRUE);
    CStringList cslOwnCopies;
    for (POSITION pos = cslRemovedInfs.GetHeadPosition(); pos != NULL;) {
        const CString& csRemoved = cslRemovedInfs.GetNext(pos);
        CString csCopy;
        if (!IsPublishedOemInf(csRemoved.GetString()) && FindOemCopyOfPackageInf(csRemoved.GetString(), csCopy))
            AddUnique(cslOwnCopies, csCopy);
    }
    // The list is large (its capacity is fixed): it lives on the heap.
    std::unique_ptr<KCopyFileList> pFiles(new KCopyFileList);
    for (POSITION pos = cslOemInfs.GetHeadPosition(); pos != NULL;) {
        const CString& csOemInf = cslOemInfs.GetNext(pos);
        if (IsListedNoCase(cslRemovedInfs, csOemInf))
            continue;
        if (IsListedNoCase(cslOwnCopies, csOemInf)) {
            _log.Line("%s is a removed package's own copy", csOemInf.GetString());
            continue;
        }
        CInf inf;
        if (!inf.Initialize(csOemInf.GetString(), TRUE))
            continue;
        CStringList cslIDs;
        inf.GetModelHardwareIDList(cslIDs);
        pFiles->RemoveAll();
        for (POSITION posID = cslIDs.GetHeadPosition(); posID != NULL;)
            inf.GetCopyFilesInfoAllDecorations(cslIDs.GetNext(posID).GetString(), pFiles.get());
        for (KPOSITION posFile = pFiles->GetHeadPosition(); posFile != NULL;) {
            CString csTarget = pFiles->GetNext(posFile)->ksDestPath.GetText();
            csTarget.MakeUpper();
            if (!csTarget.IsEmpty() && !IsListedNoCase(cslListed, csTarget)) {
                _log.Line("%s lists %s", csOemInf.GetString(), csTarget.GetString());
                cslListed.AddTail(csTarget);
            }
        }
    }
}

BOOL IsBelowWindowsFolder(const CString& csPath)
{
    const CString csWindows = CSetupFilesInfo::WindowsFolder();
    CString csFull, csFolder;
    return !csWindows.IsEmpty() && GetCanonicalPath(csPath.GetString(), csFull) &&
           GetCanonicalPath(csWindows.GetString(), csFolder) && IsPathBelow(csFull, csFolder);
}

} // namespace

BOOL CUninstall::IsRQISharedFileTracking(const char* pszFile)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    BYTE abData[4] = {};
    DWORD dwSize = sizeof abData;
    return key.ReadValue(SHARED_FILES_KEY, pszFile, abData, &dwSize) != 0;
}

void CUninstall::GetInstalledFilesToDelete(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: GetInstalledFilesToDelete : %s", pDevice->csBusTypeAndDeviceID.GetString());
    m_klCopyFiles.RemoveAll();
    AddRemovedPackageInf(pDevice->csEnumFileName);
    for (const _CHILD_DEVICE_DATA& child : pDevice->ChildDevice)
        AddRemovedPackageInf(child.csChildFileName);
    AddRemovedPackageInf(pDevice->csWaveFileName);
    for (DWORD i = 0; i < pDevice->dwExtensionCount && i < DEVICE_DATA_EXTENSION_SLOTS; ++i)
        AddRemovedPackageInf(pDevice->ExtensionINF[i].csExtensionINFFileName);
    CSetupFilesInfo filesInfo;
    filesInfo.GetCopyFileListFromINF(pDevice, &m_klCopyFiles);
    const CString csCatalogFolder = CSetupFilesInfo::WindowsFolder() + SETUPFILES_CATALOG_FOLDER;
    for (KPOSITION pos = m_klCopyFiles.GetHeadPosition(); pos != NULL;) {
        const KCopyFile* pFile = m_klCopyFiles.GetNext(pos);
        const CString csTarget = pFile->ksDestPath.GetText();
        if (csTarget.IsEmpty())
            continue;
        if (IsRQISharedFileTracking(csTarget.GetString())) {
            _log.Line("Shared file kept : %s", csTarget.GetString());
            continue;
        }
        if (AddUnique(m_cslFilesToDelete, csTarget))
            _log.Line("FileToDelete = %s", csTarget.GetString());
        if (pFile->dwKind != INF_FILE_KIND_INF)
            continue;
        const CString csPnf = ReplaceInfExtension(csTarget, ".PNF");
        if (!csPnf.IsEmpty() && AddUnique(m_cslFilesToDelete, csPnf))
            _log.Line("FileToDelete = %s", csPnf.GetString());
        const CString csCatalogName = ReplaceInfExtension(CString(pFile->ksSourceName.GetText()), ".CAT");
        if (!csCatalogName.IsEmpty() && AddUnique(m_cslFilesToDelete, csCatalogFolder + csCatalogName))
            _log.Line("FileToDelete = %s", (csCatalogFolder + csCatalogName).GetString());
    }
}

void CUninstall::AddRemovedPackageInf(const CString& csInf)
{
    if (!csInf.IsEmpty())
        AddUnique(m_cslRemovedPackageInfs, csInf);
}

void CUninstall::SaveFileForRestore()
{
    if (!(m_pSetupParms->dwMode & SAVE_MODE))
        return;
    LOG_SCOPE("CUninstall :: SaveFileForRestore");
    CString csFolder;
    if (!CreateFreshTrackedTempFolder(SAVE_MODE_FOLDER_STEM, csFolder)) {
        _log.Failure("CreateFreshTrackedTempFolder : %s", SAVE_MODE_FOLDER_STEM);
        return;
    }
    // A restore takes this folder by the record alone, never by its name.
    if (!RecordSavedFilesFolder(csFolder))
        _log.Failure("RecordSavedFilesFolder : %s", csFolder.GetString());
    CFileUtils fileUtils;
    for (POSITION pos = m_cslFilesToDelete.GetHeadPosition(); pos != NULL;) {
        const CString csSource = m_cslFilesToDelete.GetNext(pos);
        const CString csDestination = csFolder + "\\" + csSource.Mid(csSource.ReverseFind('\\') + 1);
        if (!fileUtils.CopyAFile(csSource, csDestination, 0))
            _log.Failure("FAILED CopyAFile : Source = %s, Destination = %s", csSource.GetString(),
                         csDestination.GetString());
    }
}

BOOL CUninstall::CheckIfOKToDeleteFile(CString& csFileName, DWORD* pdwDeleteFlag)
{
    LOG_SCOPE("CUninstall :: CheckIfOKToDeleteFile : %s", csFileName.GetString());
    BOOL bRetVal = TRUE;
    CString csUpper = csFileName;
    csUpper.MakeUpper();
    for (const PROTECTED_NAME_GROUP& group : kProtectedNames) {
        for (int i = 0; i < group.nNames; ++i) {
            if (csUpper.Find(group.ppszNames[i]) >= 0) {
                _log.Line(group.pszLogText, csFileName.GetString());
                bRetVal = FALSE;
            }
        }
    }
    if (IsSystemProtectedFile(csFileName.GetString())) {
        _log.Line("FAILED Do not delete a file the system protects : csFileName = %s", csFileName.GetString());
        bRetVal = FALSE;
    }
    if (!(m_pSetupParms->dwSetupConfig & SELF_DELETE_AT_EXIT) && IsBelowProgramFiles(csFileName.GetString())) {
        *pdwDeleteFlag = DELETE_UPPER_FOLDERS;
        _log.Line("*pdwDeleteFlag = DELETE_UPPER_FOLDERS");
    }
    if (csFileName.CompareNoCase(GetModulePath()) == 0) {
        _log.Line("FAILED Do not delete the running program : %s", csFileName.GetString());
        bRetVal = FALSE;
    }
    CFileUtils fileUtils;
    if (!fileUtils.IsFileExist(csFileName)) {
        _log.Line("Not found : %s", csFileName.GetString());
        bRetVal = FALSE;
    }
    _log.Exit("CUninstall :: CheckIfOKToDeleteFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CUninstall::DeleteInstalledFiles(BOOL* pbReboot)
{
    LOG_SCOPE("CUninstall :: DeleteInstalledFiles");
    CFileUtils fileUtils;
    CStringList cslListedElsewhere;
    if (!m_cslFilesToDelete.IsEmpty())
        CollectFilesOfOtherOemInfs(m_cslRemovedPackageInfs, cslListedElsewhere);
    for (POSITION pos = m_cslFilesToDelete.GetHeadPosition(); pos != NULL;) {
        CString csFile = m_cslFilesToDelete.GetNext(pos);
        csFile.MakeUpper();
        DWORD dwFlag = 0;
        if (!CheckIfOKToDeleteFile(csFile, &dwFlag))
            continue;
        if (IsListedNoCase(cslListedElsewhere, csFile)) {
            _log.Line("Kept, another installed OEM INF lists it : %s", csFile.GetString());
            continue;
        }
        _log.Line("csFileToDelete = %s", csFile.GetString());
        if (csFile.Right(4) == ".INF") {
            // An INF goes only the system's way, which also drops its PNF and its store package.
            const CString csName = csFile.Mid(csFile.ReverseFind('\\') + 1);
            if (!GetDynamicApi()->KSetupUninstallOEMInf(csName.GetString(), SUOI_FORCEDELETE, NULL))
                _log.Failure("FAILED SetupUninstallOEMInf : GetLastError() = %lu", GetLastError());
            continue;
        }
        // The system's own files are never forced: no ownership is taken below the Windows folder.
        if (IsBelowWindowsFolder(csFile))
            dwFlag |= DELETE_FILE_NO_FORCE;
        // An INF's destination may lead anywhere: by name, forced or at the restart only inside an
        // administrators-only tree, elsewhere never through a link.
        const DWORD dwResult = DeleteFileGuarded(csFile, dwFlag, -1);
        const DWORD dwError = GetLastError();
        if ((dwResult & DELETE_FILE_DONE) && (dwResult & DELETE_FILE_REBOOT_REQUIRED)) {
            _log.Reboot("Setting for Reboot");
            *pbReboot = TRUE;
        }
        if (!(dwResult & DELETE_FILE_DONE)) {
            _log.Failure("FAILED DeleteAFile : FileName = %s", csFile.GetString());
            if (dwError == ERROR_ACCESS_DENIED)
                _log.Failure("FAILED Access Error -> Setting for Reboot");
        }
        if (fileUtils.IsFileExist(csFile) && IsInsideAdminOnlyTree(csFile)) {
            if (!MoveFileExA(csFile.GetString(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT))
                _log.Failure("MoveFileEx : %s, GetLastError() = %lu", csFile.GetString(), GetLastError());
            _log.Reboot("Setting for Reboot");
            *pbReboot = TRUE;
        }
    }
}

void CUninstall::DeleteDeviceInstallPathFiles(_DEVICE_DATA* pDevice)
{
    if (!(pDevice->dwUninstallFlags & UNINSTALL_FLAGS_FROM_INF_NAME) || pDevice->csUninstallerFilePath.IsEmpty())
        return;
    LOG_SCOPE("CUninstall :: DeleteDeviceInstallPathFiles : %s", pDevice->csUninstallerFilePath.GetString());
    // The folder comes from INF data: only a program folder of ours is emptied.
    if (!IsRemovableProgramFolder(pDevice->csUninstallerFilePath.GetString())) {
        _log.Failure("Folder refused, nothing deleted : %s", pDevice->csUninstallerFilePath.GetString());
        return;
    }
    CStringList cslFiles;
    GetFileList(cslFiles, pDevice->csUninstallerFilePath + "\\*.*", FALSE, TRUE, TRUE);
    CFileUtils fileUtils;
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;)
        fileUtils.DeleteAFile(cslFiles.GetNext(pos), DELETE_FILE_REMOVE_EMPTY_FOLDER);
}
