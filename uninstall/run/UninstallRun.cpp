// CUninstall: the main uninstall sequence. The step order is the contract with the records an
// install left (the registry operations before and after, the driver-only pass, the devices, the
// post-processing, the records last).
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/GuardedFileDeletion.h"
#include "foundation/files/PathText.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/LogSetup.h"
#include "foundation/log/Logger.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/regops/RegOpsCodes.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/system/OSVersion.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/task/CYORTask.h"
#include "setupfile/facade/CINIFile.h"
#include "setupfile/facade/INIFileFlagOps.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"
#include "uninstall/alternate/KUninstall.h"
#include "uninstall/alternate/OtherProductPackages.h"
#include "uninstall/regops/CUninstallRegOps.h"
#include "uninstall/removal/MakerPackage.h"
#include "uninstall/run/InstallInfEntries.h"
#include "uninstall/run/RegOpsPhases.h"
#include "uninstall/run/StandInCopy.h"
#include "uninstall/run/UninstallNames.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

BOOL IsDriverOnlyEntry(const _DEVICE_DATA& d)
{
    return d.SetupStatus == UNINSTALL_STATUS_UNPLUGGED || d.SetupStatus == UNINSTALL_STATUS_PACKAGE_ONLY;
}

} // namespace

BOOL CUninstall::Uninstall(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: Uninstall");
    if (m_pSetupParms == NULL)
        m_pSetupParms = pSetupParms;
    // With none of the pre-install's packages read, whatever went here (the launcher, its Run
    // value, the entry, the records) would leave those packages without the command that takes
    // them back.
    if (IsStandInPreInstallUninstall(_log, *pSetupParms)) {
        _log.Exit("CUninstall :: Uninstall : bRetVal = 0 (a stand-in copy removed nothing)");
        return FALSE;
    }
    CProgBarData& progress = pSetupParms->m_ProgBarData;
    BOOL bReboot = FALSE;
    BOOL bRetVal = FALSE;
    DEVICE_DEL_REG_DATA_LIST regList(SETUP_PARMS_LIST_BLOCK_SIZE);
    CRegOpsPhases regOps(m_pSetupParms);

    if (!m_bEnvironmentReady)
        SetupUninstallEnviroment(pSetupParms);
    SETUP_PARMS* sp = m_pSetupParms;
    KUninstall().DeleteINFRegisteredUninstallers(&m_kDeviceDataList);
    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_BEFORE, &m_kDeviceDataList, UNINSTALL_REGOPS_NO_ID);
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_REGOPS, 0);

    // ---- Driver-only pass: a device that is not plugged in, or a driver package alone ----
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, FALSE);
    BOOL bDriverOnlySeen = FALSE;
    std::vector<POSITION> foreignEntries;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const POSITION current = pos;
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (!IsDriverOnlyEntry(d))
            continue;
        // The pass deletes a package's files, force-removes it from the driver store and deletes
        // its devices' keys: under a plugged-in device of the same package that would leave the
        // device running on deleted files. Such an entry goes with the devices' own uninstall.
        if (IsINFOfPluggedInDevice(m_kDeviceDataList, d.csEnumFileName)) {
            _log.Line("%s shares its package with a plugged-in device: it is uninstalled with the devices",
                      d.csBusTypeAndDeviceID.GetString());
            continue;
        }
        // The entry was found by a device ID that may be part of another vendor's: the pass
        // forces the package out of the store, so only the maker's own goes. Another vendor's
        // entry is no driver-only entry of this run: it neither ends the run here nor goes
        // through the devices' pass, which would remove its nodes and registry lines.
        if (!IsMakerPackageInf(d.csEnumFileName.GetString())) {
            _log.Failure("%s is not the maker's package: left as it is", d.csEnumFileName.GetString());
            foreignEntries.push_back(current);
            continue;
        }
        bDriverOnlySeen = TRUE;
        UninstallDriverOnly(&d, &regList, &bReboot);
    }
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, TRUE);
    for (const POSITION foreign : foreignEntries)
        m_kDeviceDataList.RemoveAt(foreign);

    if (!bDriverOnlySeen) {
        for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
            if (d.dwUninstallFlags & UNINSTALL_FLAGS_PACKAGE_ONLY)
                m_DIFxUninstall.UninstallViaDifxApi(d.csEnumFileName.GetString(), &bReboot);
        }
        progress.SetProgBarCnt(UNINSTALL_PROGRESS_STARTED, 0);
        if (!m_kDeviceDataList.IsEmpty()) {
            StopAppsOfParentPaths();
            StopUserDefinedService();
            progress.SetProgBarCnt(UNINSTALL_PROGRESS_STARTED, 0);
            CService service;
            service.StartStopServices(sp->lstServiceIniData, SERVICES_BEFORE_UNINSTALL);
            for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;)
                UninstallDevice(&m_kDeviceDataList.GetNext(pos), &bReboot);
            service.StartStopServices(sp->lstServiceIniData, SERVICES_AFTER_UNINSTALL);
            _log.Line("TEST : m_pSetupParms->dwSetupConfig = %lX%08lX",
                      static_cast<unsigned long>(sp->dwSetupConfig >> 32),
                      static_cast<unsigned long>(sp->dwSetupConfig & 0xFFFFFFFFUL));
            _log.Line("Post Uninstall Processing..");
            PostUninstallProcessing(&bReboot, regOps);
            for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;)
                DeleteDeviceInstallPathFiles(&m_kDeviceDataList.GetNext(pos));
        }
    }
    // A DCH record kept by an earlier run is retried though no device led this run to the
    // companions' removal: that run removed the devices it came through.
    if (bDriverOnlySeen || m_kDeviceDataList.IsEmpty())
        RetryKeptDCHDriverPackages();
    // A forced pre-install whose device never came has put no driver anywhere, so no device is
    // found; what it did register (the Run value with its launcher, its entry and this program's
    // copy) is still its own to take back, or the launcher would start it at every log-on.
    if (m_kDeviceDataList.IsEmpty() && (sp->dwSetupConfig & FORCE_PREINSTALL_UNINSTALL)) {
        _log.Line("a forced pre-install without a device: its launcher, Run value, entry and program copy go");
        RemovePreInstallLauncher();
        DeleteAddRemoveEntryByUninstallString(NULL);
        SetSelfDeleteAtExit(_log);
    }

    // ---- The records, every time ----
    // A directive's package shares the task, the extension service and the saved record with the
    // product's other packages: they go with the last of them.
    if ((sp->dwMode & INSTALL_INF_DIRECTIVE_MODE) && IsOtherProductPackageInstalled(INSTALL_INF_APP_ID)) {
        _log.Line("another package of the product is installed: its task, service and saved record stay");
    } else {
        DeleteSavedInstallInfo();
        CYORTask task;
        task.UninstallTask();
        UninstallZbYORExtSvc();
    }
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_RECORDS, 0);
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        if (TestIfUninstalledSuccessfull(&m_kDeviceDataList.GetNext(pos))) {
            sp->bDeviceUninstalled = TRUE;
            bRetVal = TRUE;
        }
    }
    if (sp->dwSetupConfig & ENGINE_FLAG_16)
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
    if ((sp->dwUninstRQIFlags & RQI_FLAG_NO_UNINSTALL_REBOOT) || (sp->dwMode & NO_REBOOT_UNINSTALL))
        sp->dwSetupConfig &= ~REBOOT_REQUIRED;
    if (sp->dwUninstDeviceFound)
        EndRunLogAndDeleteLogFolders();
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_DONE, 0);
    _log.Exit("CUninstall :: Uninstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CUninstall::UninstallDriverOnly(_DEVICE_DATA* pDevice, DEVICE_DEL_REG_DATA_LIST* pRegList, BOOL* pbReboot)
{
    LOG_SCOPE("CUninstall :: UninstallDriverOnly : %s", pDevice->csBusTypeAndDeviceID.GetString());
    SETUP_PARMS* sp = m_pSetupParms;
    GetInstalledFilesToDelete(pDevice);
    char szSetupFolder[MAX_PATH] = {};
    GetParentFolder(sp->szSetupSrcDir, szSetupFolder, MAX_PATH);
    UninstallINIFilesOfDevice(pDevice->csDeviceID, UNINSTALL_REPLAY_MAIN, szSetupFolder);
    pRegList->RemoveAll();
    SetupRegistryEntriesToDelete(pDevice, pRegList);
    {
        CDevNode node(pDevice->csDeviceID.GetString(), FALSE, FALSE, NULL);
        node.RemoveDevice();
    }
    if (IsVistaOrGreater()) {
        m_DIFxUninstall.UninstallViaDifxApi(pDevice->csEnumFileName.GetString(), pbReboot);
        if (*pbReboot)
            sp->dwSetupConfig |= REBOOT_REQUIRED;
    }
    RemovePreInstallLauncher();
    if (!DeleteAddRemoveEntryByUninstallString(NULL))
        DeleteAddRemoveEntryAndUninstaller(pDevice->csDeviceID, pDevice->csDeviceDesc);
    DeleteInstalledFiles(pbReboot);
    DeleteInstalledRegisteyEntries(pRegList);
    m_DIFxUninstall.DeleteMatchingOEMInf(pDevice->csEnumFileName.GetString());
    if (*pbReboot)
        sp->dwSetupConfig |= REBOOT_REQUIRED;
    ForceDeleteDeviceRegistry(pDevice->csBusType, pDevice->csDeviceID);
    if (!(sp->dwSetupConfig & DISABLE_SELF_DELETE))
        SetSelfDeleteAtExit(_log);
}

DWORD CUninstall::UninstallINIFilesOfDevice(const CString& csDeviceID, DWORD dwFlags, LPCSTR pszFolder)
{
    UNINSTALL_INI_DATA data;
    std::memset(&data, 0, sizeof data);
    std::snprintf(data.szSectionTag, sizeof data.szSectionTag, "%s", UNINSTALL_SECTION_TAG);
    std::snprintf(data.szUninstallINIFolder, sizeof data.szUninstallINIFolder, "%s", pszFolder);
    CINIFile ini(m_pSetupParms);
    return ini.UninstallINIFiles(csDeviceID.GetString(), dwFlags, &data);
}

void CUninstall::SetSelfDeleteAtExit(CLogScope& log)
{
    if (IsApplicationEngine())
        m_pSetupParms->dwSetupConfig |= SELF_DELETE_AT_EXIT;
    else
        log.Line("a nested uninstall leaves the outer run's program in place: no self-delete");
}

void CUninstall::SetSelfDeleteUnlessOtherPackagesFolder(CLogScope& log)
{
    const CString csFolder = FolderOf(GetModulePath());
    if (IsOtherProductPackageInstalled(INSTALL_INF_APP_ID, csFolder.GetString()))
        log.Line("%s is another package's program folder: it stays, no self-delete", csFolder.GetString());
    else
        SetSelfDeleteAtExit(log);
}

void CUninstall::RemovePreInstallLauncher()
{
    LOG_SCOPE("CUninstall :: RemovePreInstallLauncher");
    KillThisGuy(PREINSTALL_LAUNCHER_NAME);
    // The run's folder may be a user's: there the launcher goes through held folders or stays, never
    // by taking ownership or at the restart.
    DeleteFileGuarded(CString(m_pSetupParms->szSetupSrcDir) + PREINSTALL_LAUNCHER_NAME, 0, -1);
    char szValue[MAX_PATH] = {};
    std::snprintf(szValue, sizeof szValue, PREINSTALL_RUN_VALUE_FORMAT, PREINSTALL_RUN_VALUE_ID);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    if (key.IsValueNamePresent(RUN_KEY_PATH, szValue) && !key.DeleteValue(RUN_KEY_PATH, szValue))
        _log.Failure("DeleteValue : %s\\%s", RUN_KEY_PATH, szValue);
}

void CUninstall::PostUninstallProcessing(BOOL* pbReboot, CRegOpsPhases& regOps)
{
    LOG_SCOPE("CUninstall :: PostUninstallProcessing");
    SETUP_PARMS* sp = m_pSetupParms;
    CProgBarData& progress = sp->m_ProgBarData;
    TestIfThisIsASelfDeleteCase();
    if (sp->dwSetupConfig & FORCE_PREINSTALL_UNINSTALL)
        RemovePreInstallLauncher();
    if (sp->dwSetupConfig & (SELF_DELETE_BY_NAME | NORMAL_PREINSTALL_UNINSTALL | FORCE_PREINSTALL_UNINSTALL)) {
        DeleteAddRemoveEntryByUninstallString(NULL);
        if (!m_kDeviceDataList.IsEmpty())
            m_DIFxUninstall.DeleteMatchingOEMInf(m_kDeviceDataList.GetTail().csEnumFileName.GetString());
        SetSelfDeleteAtExit(_log);
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (d.csUninstallerFileName.CompareNoCase(DEVICE_DATA_NO_FILE) == 0)
            DeleteAddRemoveEntryAndUninstaller(d.csDeviceID, d.csDeviceDesc);
    }
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_POST, 0);
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_DCH, 0);
    UninstallDCHUComponents();
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_DCH_DONE, 0);
    if ((sp->dwSetupConfig & CFG_UDF) || m_bSoftwareDeviceHandled)
        DeleteInstalledFiles(pbReboot);
    if ((sp->dwSetupConfig & CFG_FR) || *pbReboot) {
        sp->dwSetupConfig |= REBOOT_REQUIRED;
        _log.Reboot("Setting for Reboot");
    }
    regOps.ProcessRegOpsDefinedParms(REGOPS_MODE_UNINSTALL_AFTER, NULL, UNINSTALL_REGOPS_NO_ID);
    progress.SetProgBarCnt(UNINSTALL_PROGRESS_AFTER_REGOPS, 0);
}

void CUninstall::EndRunLogAndDeleteLogFolders()
{
    // A nested uninstall's log is the outer run's, which goes on writing it.
    if (!IsApplicationEngine()) {
        LOG_SCOPE("CUninstall :: EndRunLogAndDeleteLogFolders");
        _log.Line("a nested uninstall leaves the outer run's log open");
        return;
    }
    if (IsLoggingEnabled()) {
        GetLogger()->Write("EXIT:  " EXIT_INSTANCE_LINE);
        GetLogger()->DecIndent();
        GetLogger()->Flush(TRUE);
        GetLogger()->CopyLogFile(m_pSetupParms->LogCfgParms.csLogCopyPath);
        DisableLogging();
    }
    DeleteLogFolders();
}
