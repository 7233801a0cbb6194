// CUninstall: the removal of one listed device, and the small stop-and-remove steps of the run.
#include "uninstall/run/CUninstall.h"

#include "device/swdevice/SoftwareDevice.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/setup/ParentPaths.h"
#include "setupfile/facade/CINIFile.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"
#include "uninstall/run/UninstallNames.h"

// Removes one listed device with its INI-declared parts and registry entries, and holds the steps
// that stop programs and services around it. CUninstall::Uninstall first stops the applications
// and the named service, then calls UninstallDevice for each entry, and removes the extension
// service later, with the records. The steps share m_pSetupParms, whose dwSetupConfig collects
// bits that later stages act on. The files gathered here are not deleted here: that is left to
// DeleteInstalledFiles in the post-processing.
void CUninstall::UninstallDevice(_DEVICE_DATA* pDevice, BOOL* pbReboot)
{
    LOG_SCOPE("CUninstall :: UninstallDevice : DeviceID = %s", pDevice->csBusTypeAndDeviceID.GetString());
    SETUP_PARMS* sp = m_pSetupParms;
    CProgBarData& progress = sp->m_ProgBarData;
    GetInstalledFilesToDelete(pDevice);
    DisplayCStringList("m_cslFilesToDelete", m_cslFilesToDelete);
    SaveFileForRestore();
    CSoftwareDevice softwareDevice;
    if (softwareDevice.IsRootEnumSoftwareDevice(pDevice)) {
        softwareDevice.RemoveSystemClassDeviceAndWait(pDevice->csDeviceID, 0);
        // Makes PostUninstallProcessing call DeleteInstalledFiles even when CFG_UDF is not set.
        // The return below skips the INI, service and registry steps.
        m_bSoftwareDeviceHandled = TRUE;
        _log.Exit("CUninstall :: UninstallDevice");
        return;
    }
    switch (pDevice->SetupStatus) {
    // For an unknown device only RemoveDevice runs: no INI file is replayed and no registry entry
    // is collected.
    case UNINSTALL_STATUS_UNKNOWN_DEVICE:
        RemoveDevice(pDevice, pbReboot);
        break;
    case UNINSTALL_STATUS_INSTALLED:
    case UNINSTALL_STATUS_UNPLUGGED:
    case UNINSTALL_STATUS_PACKAGE_ONLY: {
        GetInstalledServices(pDevice);
        DisplayCStringList("m_cslServiceInstalled", m_cslServiceInstalled);
        progress.SetProgBarCnt(UNINSTALL_PROGRESS_SERVICES, 0);
        const CString csFolder =
            pDevice->csUninstallerFilePath.IsEmpty() ? CString(DEVICE_DATA_NO_FOLDER) : pDevice->csUninstallerFilePath;
        const DWORD dwResult = UninstallINIFilesOfDevice(pDevice->csDeviceID, 0, csFolder.GetString());
        progress.SetProgBarCnt(UNINSTALL_PROGRESS_INI_DONE, 0);
        // Translates INI result bits into run bits. For example, 0x80 sets ENGINE_FLAG_16, on
        // which Uninstall sends SHCNE_ASSOCCHANGED at its end; bits outside the table are dropped.
        for (const INI_RESULT_BIT_MAP& map : INI_UNINSTALL_RESULT_BITS) {
            if (dwResult & map.dwIniBit)
                sp->dwSetupConfig |= map.ullConfigBit;
        }
        DEVICE_DEL_REG_DATA_LIST regList(SETUP_PARMS_LIST_BLOCK_SIZE);
        // The entries are collected while the device still exists and deleted only after
        // RemoveDevice, so this order must stay. The list is local, so nothing carries over from
        // the device before.
        SetupRegistryEntriesToDelete(pDevice, &regList);
        RemoveDevice(pDevice, pbReboot);
        progress.SetProgBarCnt(UNINSTALL_PROGRESS_DEVICE_REMOVED, 0);
        DeleteInstalledRegisteyEntries(&regList);
        progress.SetProgBarCnt(UNINSTALL_PROGRESS_REGISTRY_DONE, 0);
        break;
    }
    default:
        break;
    }
    _log.Exit("CUninstall :: UninstallDevice");
}

void CUninstall::StopAppsOfParentPaths()
{
    LOG_SCOPE("CUninstall :: StopAppsOfParentPaths");
    if (!m_pSetupParms->csParentFilePath.IsEmpty()) {
        CStringList cslParents;
        GetParentPaths(m_pSetupParms->csParentFilePath, &cslParents);
        for (POSITION pos = cslParents.GetHeadPosition(); pos != NULL;) {
            CString csFolder = cslParents.GetNext(pos);
            // CINIFile is given each parent as a folder with a closing backslash, so "C:\Pkg" is
            // passed as "C:\Pkg\".
            if (csFolder.Right(1) != "\\")
                csFolder += "\\";
            CINIFile ini(csFolder);
            ini.StopAppsDefinedInINI(STOPAPP_UNINSTALL_SECTION);
        }
    }
    // The setup folder's own INI files are handled even when no parent path is set.
    CINIFile setupFolder{CString(m_pSetupParms->szSetupSrcDir)};
    setupFolder.StopAppsDefinedInINI(STOPAPP_UNINSTALL_SECTION);
}

BOOL CUninstall::StopUserDefinedService()
{
    LOG_SCOPE("CUninstall :: StopUserDefinedService");
    // FALSE also stands for "no service was named", so it does not by itself mean a failed stop.
    BOOL bRetVal = FALSE;
    if (!m_pSetupParms->csStopServiceName.IsEmpty()) {
        CService service;
        bRetVal = service.StopAService(m_pSetupParms->csStopServiceName.GetString(), TRUE);
    }
    _log.Exit("CUninstall :: StopUserDefinedService : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CUninstall::UninstallZbYORExtSvc()
{
    LOG_SCOPE("CUninstall :: UninstallZbYORExtSvc");
    CService service;
    // The stop comes first because Windows does not let the program file of a running process be
    // deleted.
    service.StopAService(EXT_SERVICE_NAME, TRUE);
    CString csImagePath;
    CString csFile;
    if (GetExtServiceProgramPaths(csImagePath, csFile)) {
        // A file that is already missing is no failure. One that cannot be deleted is logged, and
        // the key below is still removed.
        if (GetFileAttributesA(csFile.GetString()) != INVALID_FILE_ATTRIBUTES && !HeldDeleteFile(csFile.GetString()))
            _log.Failure("DeleteFile : %s, GetLastError() = %lu", csFile.GetString(), GetLastError());
    }
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    if (key.IsKeyPresent(EXT_SERVICE_KEY))
        key.DeleteKeyTree(EXT_SERVICE_KEY, FALSE, FALSE, FALSE);
}
