// The main install run: from the preparation of the package and the machine through the driver
// update pass (InstallRunPass.cpp) to the completion review and the records of the install.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/setup/NestedUninstall.h"
#include "install/regops/CInstallRegOps.h"

namespace {

// Takes an install from its first checks to its last records. Install prepares certificates and
// files, stops applications and services, runs the driver pass, has the result reviewed, then
// cleans up and settles the restart flag. The steps share the caller's SETUP_PARMS through
// m_pSetupParms and the device list, and the pass reports back through one UPDATE_PASS_STATE.
// Between steps a cancel is looked for, and it ends the run with FALSE.
#define STOPAPP_INSTALL_SECTION "STOPAPP.INSTALL"
#define CABINET_INSTALL_FOLDER "\\Telvoric\\Install"
#define PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
// When-flags of the run's service list.
constexpr DWORD SERVICE_WHEN_BEFORE_INSTALL = 0x8;
constexpr DWORD SERVICE_WHEN_AFTER_INSTALL = 0x10;
// The progress targets of the run's steps.
constexpr DWORD PROGRESS_PREPARED = 5;
constexpr DWORD PROGRESS_SERVICES_STOPPED = 10;
constexpr DWORD PROGRESS_PASS_STARTED = 15;
constexpr DWORD PROGRESS_REVIEWED = 90;
constexpr DWORD PROGRESS_DONE = 95;
constexpr DWORD CONFIGFLAG_FINISH_INSTALL_ACTION = 0x20000;
constexpr DWORD CONFIGFLAGS_SETTLE_MS = 100;

} // namespace

void CInstall::StopAppsOfParentPaths()
{
    LOG_SCOPE("CInstall :: StopAppsOfParentPaths");
    if (!m_pSetupParms->csParentFilePath.IsEmpty()) {
        CStringList cslParents;
        GetParentPaths(m_pSetupParms->csParentFilePath, &cslParents);
        for (POSITION pos = cslParents.GetHeadPosition(); pos != nullptr;) {
            CString csFolder = cslParents.GetNext(pos);
            // Adds the backslash only where it is missing: "C:\Pkg" becomes "C:\Pkg\", while a
            // drive root such as "C:\" already has one.
            if (csFolder.Right(1) != "\\")
                csFolder += "\\";
            CINIFile(csFolder).StopAppsDefinedInINI(STOPAPP_INSTALL_SECTION);
        }
    }
    // The package's own folder is handled last, and also when no parent path is given.
    CINIFile(CString(m_pSetupParms->szSetupSrcDir)).StopAppsDefinedInINI(STOPAPP_INSTALL_SECTION);
}

// Clears one bit of each device's ConfigFlags and leaves the others: 0x20004 becomes 0x4. A device
// that is not found, or whose flags cannot be read, is passed over.
void CInstall::ClearFinishInstallConfigFlags()
{
    LOG_SCOPE("CInstall :: ClearFinishInstallConfigFlags");
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        _log.Detail("ConfigFlags: DeviceData.csDeviceID = %s", d.csDeviceID.GetString());
        CDevNode node;
        if (!node.FindDevice(d.csDeviceID.GetString(), FALSE, TRUE, NULL))
            continue;
        DWORD dwFlags = 0;
        DWORD dwSize = sizeof dwFlags;
        if (!node.GetDeviceRegistryProperty(SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&dwFlags), &dwSize))
            continue;
        _log.Detail("ConfigFlags: GetDeviceRegistryProperty(0) = %lu", dwFlags);
        dwFlags &= ~CONFIGFLAG_FINISH_INSTALL_ACTION;
        const BOOL bWritten =
            node.SetDeviceRegistryProperty(SPDRP_CONFIGFLAGS, reinterpret_cast<const BYTE*>(&dwFlags), sizeof dwFlags);
        _log.Detail("ConfigFlags: SetDeviceRegistryProperty = %d", bWritten);
        if (!bWritten)
            continue;
        ClockSleep(CONFIGFLAGS_SETTLE_MS);
        // The size is both input and output of the call, so it is set again before the second
        // read, which serves only the log.
        dwSize = sizeof dwFlags;
        if (node.GetDeviceRegistryProperty(SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&dwFlags), &dwSize))
            _log.Detail("ConfigFlags: GetDeviceRegistryProperty(1) = %lu", dwFlags);
    }
}

// Returns FALSE when the run is refused, cancelled or fails its review, and TRUE when the review
// passes or URI_SET_UP is set. Other results, such as the restart flag, go back through
// pSetupParms, which must stay valid while this object's methods use it.
BOOL CInstall::Install(SETUP_PARMS* pSetupParms)
{
    // Set before anything else, because the helpers called below read their settings from this
    // member.
    m_pSetupParms = pSetupParms;
    SETUP_PARMS* sp = pSetupParms;
    LOG_SCOPE("CInstall :: Install");
    // Every way out goes through the locals' destructors: the cabinet's extraction goes with it.
    auto Cancelled = [&]() {
        if (GetCancelState() == 0)
            return false;
        _log.Detail("CInstall :: Install : cancelled");
        return true;
    };

    // The uninstall-restart-install needs the uninstall engine for its first half and its
    // continuation after the restart: without it the run would install over the old driver and
    // schedule a start that does nothing, so it is refused before anything changes.
    if ((sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) && GetNestedUninstaller() == nullptr) {
        _log.Failure("URI: no uninstall engine is registered, the uninstall-restart-install cannot run, nothing done");
        return FALSE;
    }
    WaitForPossibleWindowsUpdateInstallToComplete(FALSE);
    CCabFile cabinet;
    if (cabinet.IsCabinetFileInstall(sp->szSetupSrcDir)) {
        CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramFilesDirView());
        CString csProgramFiles;
        // The path must have been read and not be empty: otherwise the folder to delete would be
        // taken from the root of the current drive.
        if (registry.ReadBoundedString(PROGRAM_FILES_KEY, "ProgramFilesDir", MAX_PATH, csProgramFiles) &&
            !csProgramFiles.IsEmpty())
            DeleteFolder(csProgramFiles + CABINET_INSTALL_FOLDER, 1);
    }
    if (sp->dwInstallCertMode & INSTALL_CERT_ADD)
        VistaCertWARun(sp->szSetupSrcDir, !(sp->dwInstallCertMode & INSTALL_CERT_NO_CATALOG_MATCH));
    if (Cancelled())
        return FALSE;
    if (sp->dwSetupConfig & (CFG_FCTI | CFG_PBI)) {
        CString csTempInstallPath;
        GetTempInstallPath(csTempInstallPath);
        // An existing temporary folder is used again; a new one is set up only when none is
        // recorded.
        if (csTempInstallPath.IsEmpty()) {
            char szTemp[MAX_PATH] = {};
            SetupTempInstallPath(NULL, szTemp);
            csTempInstallPath = szTemp;
        }
        SetupFilesForPreInstall(csTempInstallPath.GetString(), &m_kDeviceDataList);
        if (Cancelled())
            return FALSE;
    }
    if (sp->dwSetupConfig & CFG_PBI) {
        // Needs the files placed by the step above, which has run because CFG_PBI also satisfies
        // that condition.
        ConvertTempInstallPathINIFiles();
        if (Cancelled())
            return FALSE;
    }
    StopAppsOfParentPaths();
    // One object for both passes: the one after the install runs what the first found, with its status.
    CInstallRegOps regOps(sp);
    regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_BEFORE, &m_kDeviceDataList, INSTALL_REGOPS_NO_ID);
    KillAnyProcessDefinedInINF(&m_kInstallPathList);
    sp->m_ProgBarData.SetProgBarCnt(PROGRESS_PREPARED, 0);
    if (Cancelled())
        return FALSE;
    // Services and applications are stopped before the driver pass, so that they do not hold the
    // files or devices it is to replace.
    CService().StartStopServices(sp->lstServiceIniData, SERVICE_WHEN_BEFORE_INSTALL);
    KINIFile::PreInstallTask();
    sp->m_ProgBarData.SetProgBarCnt(PROGRESS_SERVICES_STOPPED, 0);
    if (Cancelled())
        return FALSE;
    if (sp->dwSetupConfig & CFG_UBI) {
        UninstallInstalledDevices();
        if (Cancelled())
            return FALSE;
        Install2KWA5DoWA(TRUE);
        if (Cancelled())
            return FALSE;
    }

    UPDATE_PASS_STATE state;
    if (sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL)
        state.bDriverInstalled = SetupInstallUninstallRebootInstall();
    // The same flag guards the restart after the pass; the two tests must stay alike, or audio
    // would be left stopped.
    if (sp->dwWAFlags & WA_AUDIO_SRV)
        AudioSrvWA(FALSE);
    MMDeviceSpkrMicWA();
    DoUpgradeFWDirectives();

    // ADMIN_WARNING_BOX holds back the pass for devices that were found, but not for an entry
    // marked as not coming from the enumerated INF. With neither case the pass is skipped, and the
    // run goes on to the review.
    const BOOL bPass = (IsUpgradeScenario() && !(sp->dwSetupConfig & ADMIN_WARNING_BOX)) || IsInstallNonStandardDevice();
    if (bPass) {
        // From here until the thread is ended, each way out has to call EndClosePNPWindowThread,
        // as both cancel branches do.
        StartClosePNPWindowThread();
        if (Cancelled()) {
            EndClosePNPWindowThread();
            return FALSE;
        }
        sp->m_ProgBarData.SetProgBarCnt(PROGRESS_PASS_STARTED, 0);
        RunUpdatePass(state);
        if (state.bCancelled) {
            EndClosePNPWindowThread();
            return FALSE;
        }
        // Only these two continued modes wait here, and only if the pass had a device. The wait's
        // answer is not used, since the review below judges the devices itself.
        if (state.bAnyDevice && (sp->ePreInstallMode == PREINSTALL_FORCED_CONTINUED ||
                                 sp->ePreInstallMode == PREINSTALL_FORCED_POST_REGRUN))
            WaitForInstallCompletion(&m_kDeviceDataList, sp->dwTimeOut, sp->dwUserDefineEnumDeviceToInstall, FALSE);
        EndClosePNPWindowThread();
    }
    if (sp->dwWAFlags & WA_AUDIO_SRV)
        AudioSrvWA(TRUE);
    if (Cancelled())
        return FALSE;
    ReviewUpgradeCompletionStatus();
    CService().StartStopServices(sp->lstServiceIniData, SERVICE_WHEN_AFTER_INSTALL);
    sp->m_ProgBarData.SetProgBarCnt(PROGRESS_REVIEWED, 0);

    BOOL bRetVal = FALSE;
    // With URI_SET_UP the devices are not tested, and the steps tied to a passed review are left
    // out as well.
    if (sp->dwSetupConfig & URI_SET_UP) {
        bRetVal = TRUE;
    } else {
        bRetVal = ReviewInstallCompletionStatus();
        if (bRetVal) {
            // Runs only after a passed review. The device list is NULL because regOps still holds
            // what its first pass found.
            regOps.ProcessRegOpsDefinedParms(INSTALL_REGOPS_AFTER, NULL, INSTALL_REGOPS_NO_ID);
            ProcessMiscInstallFiles();
            VistaWaveRTWARun();
            StartUserDefinedService();
            CleanUpPreviousPreInstall();
            if (CheckIfUninstallerInfoSet() && (sp->dwSetupConfig & CALLED_BY_INSTALLSHIELD))
                SetupForISUninstall();
        }
    }
    // An uninstall-restart-install keeps the temporary files, as its second half is still to come
    // after the restart.
    if ((sp->dwSetupConfig & (CFG_FCTI | CFG_PBI)) && !(sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL)) {
        CString csTempInstallPath;
        GetTempInstallPath(csTempInstallPath);
        const int nSlash = csTempInstallPath.ReverseFind('\\');
        // Removes the parent of the recorded path: for "C:\Temp\Pkg" that is "C:\Temp". An empty
        // path gives -1 and a lone leading backslash 0, and neither deletes anything.
        if (nSlash > 0)
            DeleteFolder(csTempInstallPath.Left(nSlash), 2);
        if (Cancelled())
            return FALSE;
    }
    // From here on the steps run whether or not the review passed.
    ClearFinishInstallConfigFlags();
    KINIFile::InstallTask();
    InstallZbYORExtSvc(FALSE);
    SetFinalISStatus(bRetVal);
    // The flag is only ever added here, so a restart requested earlier stays requested, and a
    // failed review does not hold it back.
    if (state.bReboot || (sp->dwSetupConfig & CFG_FR))
        sp->dwSetupConfig |= REBOOT_REQUIRED;
    CheckSetupForYORCleanUp();
    WindowsUpdateWA(TRUE);
    sp->m_ProgBarData.SetProgBarCnt(PROGRESS_DONE, 0);
    _log.Exit("CInstall :: Install : bRetVal = %d", bRetVal);
    return bRetVal;
}
