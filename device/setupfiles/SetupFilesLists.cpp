// CSetupFilesInfo: the files a device's driver package puts on the system: what its INFs copy,
// and the INFs and their catalogs, merged into the caller's list by destination.
#include "device/setupfiles/SetupFilesInfo.h"

#include "device/inf/CInf.h"
#include "foundation/log/LogScope.h"

#include <string.h>

namespace {

CString FileNameOf(const CString& csPath)
{
    // "C:\Drv\a.inf" gives "a.inf"; a name without a backslash comes back whole.
    int iSlash = csPath.ReverseFind('\\');
    return iSlash >= 0 ? csPath.Mid(iSlash + 1) : csPath;
}

void AddRecord(KCopyFileList* pList, const CString& csSource, const CString& csTargetFolder, DWORD dwKind)
{
    KCopyFile file;
    CString csName = FileNameOf(csSource);
    file.ksSourceName.Assign(csName.GetString());
    file.ksSourcePath.Assign(csSource.GetString());
    // The folder and name are joined as they are, so csTargetFolder must end in a backslash, as
    // both folder macros do.
    file.ksDestPath.Assign((csTargetFolder + csName).GetString());
    file.dwKind = dwKind;
    pList->Add(file);
}

// The INF's record and, when its [Version] names one, its catalog's.
void AddInfAndCatalog(KCopyFileList* pList, const CString& csInf, const CString& csWindows)
{
    if (csInf.IsEmpty()) {
        return;
    }
    // Added before the INF is opened, so an INF that cannot be read still gets its own record and
    // only the catalog's is left out.
    AddRecord(pList, csInf, csWindows + SETUPFILES_INF_FOLDER, INF_FILE_KIND_INF);
    CInf inf;
    char szCatalog[INF_FIELD_SIZE] = "";
    if (inf.Initialize(csInf.GetString(), FALSE) && inf.GetKeyValueEx("Version", "CatalogFile", szCatalog, 1, TRUE) &&
        szCatalog[0] != '\0') {
        // The catalog's source is the INF's own folder joined with the name from the INF.
        AddRecord(pList, CString(inf.GetINFFilePath()) + "\\" + szCatalog, csWindows + SETUPFILES_CATALOG_FOLDER,
                  INF_FILE_KIND_CATALOG);
    }
}

// The copy-file records an INF gives for one device ID, or for every models line without one.
void CollectFromInf(const CString& csInf, LPCSTR pszDeviceID, KCopyFileList* pList)
{
    // Device records may have unfilled child, wave or component fields; an empty path adds
    // nothing.
    if (csInf.IsEmpty()) {
        return;
    }
    CInf inf;
    if (!inf.Initialize(csInf.GetString(), TRUE)) {
        return;
    }
    if (pszDeviceID != NULL) {
        inf.GetCopyFilesInfoAllDecorations(pszDeviceID, pList);
    } else {
        inf.GetCopyFilesInfoAllDecorations(pList);
    }
}

// Appends each collected record whose destination the list does not hold yet (any case).
void MergeByDestination(KCopyFileList& collected, KCopyFileList* pList)
{
    // The list is searched again for each record, including those just added, so duplicates within
    // the collected records drop out too. The first one wins: "C:\Windows\a.sys" followed by
    // "C:\WINDOWS\A.SYS" leaves one record, with the first one's source.
    for (KPOSITION pos = collected.GetHeadPosition(); pos != NULL;) {
        const KCopyFile* pFile = collected.GetNext(pos);
        BOOL bHeld = FALSE;
        for (KPOSITION posHeld = pList->GetHeadPosition(); posHeld != NULL && !bHeld;) {
            bHeld = lstrcmpiA(pList->GetNext(posHeld)->ksDestPath.GetText(), pFile->ksDestPath.GetText()) == 0;
        }
        // A failed Add ends the merge; the records added up to then stay in the list.
        if (!bHeld && pList->Add(*pFile) == NULL) {
            return;
        }
    }
}

} // namespace

CString CSetupFilesInfo::WindowsFolder()
{
    char szFolder[MAX_PATH] = {};
    UINT cch = GetWindowsDirectoryA(szFolder, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small, so only a
    // length below MAX_PATH means that the folder was filled in.
    return cch != 0 && cch < MAX_PATH ? CString(szFolder) : CString();
}

// Takes the device's INF, each child slot and the wave INF in turn. It appends without looking for
// duplicates; both callers here pass their own list and merge it afterwards.
void CSetupFilesInfo::GetMiscCopyFileList(_DEVICE_DATA* pDevice, KCopyFileList* pList)
{
    LOG_SCOPE("CSetupFilesInfo::GetMiscCopyFileList");
    const CString csWindows = WindowsFolder();
    AddInfAndCatalog(pList, pDevice->csEnumFileName, csWindows);
    for (const _CHILD_DEVICE_DATA& child : pDevice->ChildDevice) {
        AddInfAndCatalog(pList, child.csChildFileName, csWindows);
    }
    AddInfAndCatalog(pList, pDevice->csWaveFileName, csWindows);
}

void CSetupFilesInfo::GetCopyFileListFromINF(_DEVICE_DATA* pDevice, KCopyFileList* pList)
{
    LOG_SCOPE("CSetupFilesInfo::GetCopyFileListFromINF");
    // For a package that is not on the system the caller's list stays untouched.
    if (!IsSetupStatusOnSystem(pDevice->SetupStatus)) {
        return;
    }
    KCopyFileList collected;
    CollectFromInf(pDevice->csEnumFileName, pDevice->csBusTypeAndDeviceID.GetString(), &collected);
    for (const _CHILD_DEVICE_DATA& child : pDevice->ChildDevice) {
        CollectFromInf(child.csChildFileName, child.csChildBusTypeAndDeviceID.GetString(), &collected);
    }
    // The count comes from the record and is held to the array's size, so the loop cannot read
    // past the last slot.
    DWORD dwComponents = pDevice->dwExtensionCount < static_cast<DWORD>(DEVICE_DATA_EXTENSION_SLOTS)
                             ? pDevice->dwExtensionCount
                             : static_cast<DWORD>(DEVICE_DATA_EXTENSION_SLOTS);
    for (DWORD i = 0; i < dwComponents; ++i) {
        const _EXTENSION_INF_DATA& component = pDevice->ExtensionINF[i];
        // The INF's lines carry the prefix while the record holds the bare ID: "ABC" is looked up
        // as "SWC\ABC".
        CString csID = CString(SETUPFILES_COMPONENT_PREFIX) + component.csComponentID;
        CollectFromInf(component.csExtensionINFFileName, csID.GetString(), &collected);
    }
    GetMiscCopyFileList(pDevice, &collected);
    MergeByDestination(collected, pList);
}

void CSetupFilesInfo::GetCopyFileListFromINF(CList<_DEVICE_DATA>* pDevices, KCopyFileList* pList)
{
    LOG_SCOPE("CSetupFilesInfo::GetCopyFileListFromINF");
    // One list gathers the files of all devices and is merged once at the end, so a file shared by
    // two devices is listed once.
    KCopyFileList collected;
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA& device = pDevices->GetNext(pos);
        if (!IsSetupStatusOnSystem(device.SetupStatus)) {
            continue;
        }
        CollectFromInf(device.csEnumFileName, device.csBusTypeAndDeviceID.GetString(), &collected);
        for (const _CHILD_DEVICE_DATA& child : device.ChildDevice) {
            // NULL asks for the files of every models line, not just those of the ID found for
            // this child. The device's own INF is still read for its one ID.
            CollectFromInf(child.csChildFileName, NULL, &collected);
        }
        CollectFromInf(device.csWaveFileName, NULL, &collected);
        GetMiscCopyFileList(&device, &collected);
    }
    MergeByDestination(collected, pList);
}
