// The file pre-install of a package without a present device, and the uninstall-restart-install
// set-up that continues the install after the restart.
#include "install/engine/CInstall.h"

#include "device/CDynamicApi.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"

#include <vector>

namespace {

// Puts the INFs of the listed devices onto the machine and prepares an install that must be
// continued after a restart. InstallTheFiles has the copy-file list built first, because the
// SetupCopyOEMInf step takes its INFs from there and notes the resulting OEM names in members,
// records and the registry. The restart path uninstalls, runs InstallTheFiles, saves the device
// list, copies the running program and only then writes its command to RunOnce, so a step that
// fails before that schedules nothing. The device list and the setup parameters are shared members
// and must be filled beforehand.
#define OEM_FILE_VALUE "OEMFile"
#define RUNONCE_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
#define URI_RUNONCE_VALUE "URITEMP"
#define URI_PROGRAM_FILE "YORTEMP.EXE"
// The leading space separates the switches from the quoted path they are appended to.
#define URI_SWITCHES " -G -FROM_URI"
#define URI_FOLDER_PREFIX "yoruri"

} // namespace

// The result is that of the SetupCopyOEMInf step alone; the DIFx pre-install returns nothing, so
// its outcome does not show here.
BOOL CInstall::InstallTheFiles()
{
    LOG_SCOPE("CInstall :: InstallTheFiles");
    GetCopyFileListFromINF();
    PreInstallViaDifxApi(FALSE, nullptr);
    BOOL bRetVal = RunSetupCopyOEMInf();
    _log.Exit("CInstall :: InstallTheFiles : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The two-argument CPrepareInstall version fills m_kCopyFilesInfoList. The count returned is of
// all its records, including files that are no INFs, which RunSetupCopyOEMInf filters out.
int CInstall::GetCopyFileListFromINF()
{
    LOG_SCOPE("CInstall :: GetCopyFileListFromINF");
    CPrepareInstall::GetCopyFileListFromINF(&m_kDeviceDataList, &m_kCopyFilesInfoList);
    const int nCount = static_cast<int>(m_kCopyFilesInfoList.GetCount());
    _log.Exit("CInstall :: GetCopyFileListFromINF : m_kCopyFilesInfoList.GetCount() = %d", nCount);
    return nCount;
}

// Names are compared without regard to case, so "Audio.inf" and "AUDIO.INF" on two devices lead to
// one DIFx call. Devices with an empty name are passed over.
void CInstall::PreInstallViaDifxApi(BOOL bFlag, DWORD* /*pdwOut*/)
{
    LOG_SCOPE("CInstall :: PreInstallViaDifxApi");
    CStringList cslDone;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const CString csINF = m_kDeviceDataList.GetNext(pos).csEnumFileName;
        BOOL bDone = FALSE;
        for (POSITION done = cslDone.GetHeadPosition(); done != nullptr && !bDone;)
            bDone = cslDone.GetNext(done).CompareNoCase(csINF.GetString()) == 0;
        if (bDone || csINF.IsEmpty())
            continue;
        CDIFxInstall::PreInstallViaDifxApi(csINF.GetString(), bFlag);
        cslDone.AddTail(csINF);
    }
}

// TRUE means at least one INF was copied; a failed one is logged and the loop goes on. Afterwards
// m_cslOEMINFFiles holds this run's OEM names in order. m_csOEMINFFileName holds the last of them,
// or its earlier value when none was copied.
BOOL CInstall::RunSetupCopyOEMInf()
{
    LOG_SCOPE("CInstall :: RunSetupCopyOEMInf");
    m_cslOEMINFFiles.RemoveAll();
    BOOL bRetVal = FALSE;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    CStringList cslDone;
    for (KPOSITION pos = m_kCopyFilesInfoList.GetHeadPosition(); pos != NULL;) {
        KCopyFile* pFile = m_kCopyFilesInfoList.GetNext(pos);
        if (pFile == NULL)
            continue;
        CString csName = pFile->ksSourceName.GetText();
        csName.MakeUpper();
        if (csName.Right(4) != ".INF")
            continue;
        // The record's source path is the file's own path, or its folder.
        CString csSource = pFile->ksSourcePath.GetText();
        CString csUpperSource = csSource;
        csUpperSource.MakeUpper();
        // With the name "x.inf", the source "C:\Drv" becomes "C:\Drv\x.inf", while "C:\Drv\X.INF"
        // already ends in the name and stays as it is. An empty source leaves the bare file name.
        if (csUpperSource.Right(csName.GetLength()) != csName) {
            if (!csSource.IsEmpty() && csSource.Right(1) != "\\")
                csSource += "\\";
            csSource += pFile->ksSourceName.GetText();
        }
        // Each INF once, however many devices list it.
        BOOL bDone = FALSE;
        for (POSITION done = cslDone.GetHeadPosition(); done != nullptr && !bDone;)
            bDone = cslDone.GetNext(done).CompareNoCase(csSource.GetString()) == 0;
        if (bDone)
            continue;
        // Entered before the copy, so an INF that fails is not tried again for a later record with
        // the same path.
        cslDone.AddTail(csSource);
        char szOEMINFFileName[MAX_PATH] = {};
        if (!GetDynamicApi()->KSetupCopyOEMInf(csSource.GetString(), NULL, SPOST_PATH, 0, szOEMINFFileName, MAX_PATH,
                                                NULL, NULL)) {
            _log.Failure("FAILED KSetupCopyOEMInf : kSourceFile = %s, GetLastError() = %lu", csSource.GetString(),
                         GetLastError());
            continue;
        }
        m_csOEMINFFileName = szOEMINFFileName;
        m_cslOEMINFFiles.AddTail(m_csOEMINFFileName);
        // The value name is the same for each copied INF, so after several of them the registry
        // holds the last OEM name only. A failed write is logged and does not change the result.
        registry.CreateKey(m_pSetupParms->szParmsRegKey);
        if (!registry.WriteString(CString(m_pSetupParms->szParmsRegKey), CString(OEM_FILE_VALUE), m_csOEMINFFileName))
            _log.Failure("FAILED WriteValue: ValueName = %s", OEM_FILE_VALUE);
        pFile->ksOEMName.Assign(szOEMINFFileName);
        _log.Detail("szOEMINFFileName = %s", szOEMINFFileName);
        bRetVal = TRUE;
    }
    _log.Exit("CInstall :: RunSetupCopyOEMInf : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Only the first device in one of the four statuses counts: its install path is handed on and the
// search ends. Without such a device nothing is registered.
void CInstall::SetupRegInstallSourceForPendingDevice()
{
    LOG_SCOPE("CInstall :: SetupRegInstallSourceForPendingDevice");
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (d.SetupStatus == DEVICE_UNPLUGGED_UPGRADE || d.SetupStatus == DEVICE_INSTALLED_UPGRADE ||
            d.SetupStatus == DEVICE_FRESH_PREINSTALL || d.SetupStatus == DEVICE_NEW_INSTALL) {
            SetupRegInstallSource(d.csInstallPath);
            return;
        }
    }
}

// TRUE means the continuation is scheduled. FALSE covers both "nothing to upgrade" and a failed
// step; steps already done are not rolled back.
BOOL CInstall::SetupInstallUninstallRebootInstall()
{
    LOG_SCOPE("CInstall :: SetupInstallUninstallRebootInstall");
    BOOL bPending = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr && !bPending;) {
        const DWORD dwStatus = m_kDeviceDataList.GetNext(pos).SetupStatus;
        bPending = dwStatus == DEVICE_UNPLUGGED_UPGRADE || dwStatus == DEVICE_INSTALLED_UPGRADE;
    }
    if (!bPending) {
        _log.Exit("CInstall :: SetupInstallUninstallRebootInstall : no device to uninstall, bRetVal = 0");
        return FALSE;
    }
    // No result comes back from the uninstalls, so the file pre-install runs whatever their
    // outcome.
    UninstallInstalledDevices();
    if (!InstallTheFiles()) {
        _log.Failure("the file pre-install failed, nothing scheduled");
        return FALSE;
    }
    SetupRegInstallSourceForPendingDevice();
    // The continuation after the restart works on these devices: without them, nothing is scheduled.
    const CString csListKey = CString(m_pSetupParms->szParmsRegKey) + "\\" SAVED_ALL_POS_DEVICE_DATA_KEY;
    if (!SaveDeviceDataListToRegistry(m_kDeviceDataList, csListKey.GetString())) {
        _log.Failure("the device list was not saved, nothing scheduled");
        return FALSE;
    }

    // The copy that runs elevated after the restart lies in a fresh administrators-only folder.
    char szTemp[MAX_PATH] = {};
    CString csFolder;
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) || !CreateUniqueAdminOnlyFolder(szTemp, URI_FOLDER_PREFIX, csFolder)) {
        _log.Failure("FAILED: no administrators-only folder for %s, nothing scheduled", URI_PROGRAM_FILE);
        return FALSE;
    }
    const CString csCopy = csFolder + "\\" URI_PROGRAM_FILE;
    const CString csProgram = GetModulePath();
    CString csQuoted;
    // An unknown module path ends the chain before CopyFile, and the path is quoted only once the
    // copy exists. The quotes keep a folder name with spaces from splitting the command.
    if (csProgram.IsEmpty() || !CopyFileA(csProgram.GetString(), csCopy.GetString(), FALSE) ||
        !QuotePathArgument(csCopy.GetString(), csQuoted)) {
        _log.Failure("FAILED CopyFile: Source = %s, Destination = %s", csProgram.GetString(), csCopy.GetString());
        return FALSE;
    }
    const CString csValue = csQuoted + URI_SWITCHES;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    registry.CreateKey(RUNONCE_KEY);
    if (!registry.WriteValue(RUNONCE_KEY, URI_RUNONCE_VALUE, csValue.GetString(), REG_SZ,
                             static_cast<DWORD>(csValue.GetLength()))) {
        _log.Failure("FAILED WriteValue: ValueName = %s", URI_RUNONCE_VALUE);
        return FALSE;
    }
    // Set only after the RunOnce value is written, so this method never marks a half-finished
    // attempt as set up.
    m_pSetupParms->dwSetupConfig |= URI_SET_UP;
    _log.Exit("CInstall :: SetupInstallUninstallRebootInstall : %s = %s, bRetVal = 1", URI_RUNONCE_VALUE,
              csValue.GetString());
    return TRUE;
}
