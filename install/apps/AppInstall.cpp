// The application install mode and the deferred application installs. No driver is installed: the
// application sections of the package's setup INI files run, after the prerequisites, and the
// outcome goes to the run (and, for a run the co-installer started, to the instance above it).
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "install/prerequisites/CInstallDirectX.h"
#include "install/prerequisites/CInstallNet3.h"
#include "install/regops/CInstallRegOps.h"
#include "setupfile/apps/AppLaunchCodes.h"
#include "setupfile/engine/INIFileCodes.h"
#include "setupfile/facade/INIFileFlagOps.h"

namespace {

// Progress of the application install (stage 0).
enum : DWORD {
    // The long stretch from 15 to 80 belongs to the application lines. InstallApp sets the last
    // two values on each path, also after a cancel or when the 64-bit instance did the work.
    APP_INSTALL_PROGRESS_STARTED = 5,
    APP_INSTALL_PROGRESS_DOTNET = 10,
    APP_INSTALL_PROGRESS_DIRECTX = 15,
    APP_INSTALL_PROGRESS_INI_DONE = 80,
    APP_INSTALL_PROGRESS_RESULT = 90,
    APP_INSTALL_PROGRESS_DONE = 95,
};

// The device ID of an application install's setup INI files.
#define APP_INSTALL_DEVICE_ID "TLVRAPP"
#define APP_INSTALL_DEFAULT_SECTION "TASKS"
// The registry-operation phases of an application install.
constexpr DWORD APP_REGOPS_PHASE_BEFORE = INSTALL_REGOPS_BEFORE | INSTALL_REGOPS_APPLICATION;
constexpr DWORD APP_REGOPS_PHASE_AFTER = INSTALL_REGOPS_AFTER | INSTALL_REGOPS_APPLICATION;
// The application lines' results that mean failure.
constexpr DWORD APP_INI_RESULT_FAILED_1 = 1;
// Results 1 and 2 fail the run even when the status says that something was installed. Another
// non-zero result is reported only when nothing was installed.
constexpr DWORD APP_INI_RESULT_FAILED_2 = 2;
// The deferred lines' pass.
constexpr DWORD APP_DEFERRED_PASS = APP_LAUNCH_SECOND_PASS;

// What a run that the co-installer started hands to its parent.
#define APP_PARENT_STATUS_KEY "Software\\Tlvr_Yor_Parms2"
#define APP_PARENT_STATUS_VALUE "InstallAppStatus"
#define APP_PARENT_DOTNET_VALUE "RequiredDotNetVer"

} // namespace

// Returns TRUE only when the run was not cancelled, the lines' result is neither 1 nor 2, and the
// status has INI_FILES_INSTALLED. Otherwise the reason is left in nRetVal, except after a cancel,
// which leaves nRetVal alone here.
BOOL CInstall::InstallApp(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CInstall::InstallApp");
    m_pSetupParms = pSetupParms;
    // The pointer is set under each class's name before the first call below, because the steps
    // take no parameter block of their own and read it from there.
    CINIFile::m_pInitSetupParms = pSetupParms;
    CINIFile::m_pSetupParms = pSetupParms;
    CInstallPath::m_pSetupParms = pSetupParms;
    CPrepareInstall::m_pSetupParms = pSetupParms;
    SETUP_PARMS* sp = pSetupParms;
    CProgBarData& progress = sp->m_ProgBarData;
    DWORD dwStatus = 0;
    DWORD dwINIResult = 0;

    // When the other instance did the work only dwStatus is filled. dwINIResult stays 0, so the
    // outcome below is judged by the status bits alone.
    if (SpawnToYOR64IfNeeded(&dwStatus)) {
        _log.Line("the application install ran in the 64-bit instance : dwStatus = %lu", dwStatus);
    } else if (GetCancelState() == 0) {
        progress.SetProgBarCnt(APP_INSTALL_PROGRESS_STARTED, 0);
        // If a prerequisite fails, status and result both stay 0. The evaluation then reaches its
        // last branch and reports nInstallAppResultCode, which the prerequisite step has set.
        if (InstallAppPrerequisites())
            dwINIResult = InstallAppSections(&dwStatus);
    }

    progress.SetProgBarCnt(APP_INSTALL_PROGRESS_RESULT, 0);
    BOOL bRetVal = FALSE;
    // A cancelled run records no restart, no result and no hand-over to the parent, but still goes
    // through the closing steps after this block.
    if (GetCancelState() != 0) {
        _log.Line("cancelled");
    } else {
        // The restart request is taken before success is judged, so lines that failed after
        // changing the system can still ask for one.
        if (dwStatus & INI_FILES_REBOOT)
            sp->dwSetupConfig |= REBOOT_REQUIRED;
        // A result of 2 together with INI_FILES_INSTALLED ends here: nRetVal becomes 2 and the
        // function returns FALSE.
        if (dwINIResult == APP_INI_RESULT_FAILED_1 || dwINIResult == APP_INI_RESULT_FAILED_2) {
            sp->nRetVal = dwINIResult;
        } else if (dwStatus & INI_FILES_INSTALLED) {
            bRetVal = TRUE;
            // The mark is what DoGyorDeferInstallApp looks for: devices without an installed
            // status get no deferred lines.
            for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;)
                m_kDeviceDataList.GetNext(pos).SetupStatus = DEVICE_NEW_INSTALLED;
        } else {
            // The lines' own result goes first: 5 gives nRetVal 5, while 0 gives the code left in
            // nInstallAppResultCode.
            sp->nRetVal = dwINIResult != 0 ? dwINIResult : sp->nInstallAppResultCode;
        }
        if (!bRetVal)
            HandAppResultToParent();
    }
    // These closing steps run after success, failure and cancel alike.
    SetupQvAudioSvcInstallWA();
    WindowsUpdateWA(TRUE);
    progress.SetProgBarCnt(APP_INSTALL_PROGRESS_DONE, 0);
    _log.Exit("CInstall::InstallApp : bRetVal = %d, dwStatus = %lu, dwINIResult = %lu", bRetVal, dwStatus, dwINIResult);
    return bRetVal;
}

// Installs .NET and then DirectX, and leaves the code of the one that failed in
// nInstallAppResultCode. The progress moves past both steps even when the second is skipped.
BOOL CInstall::InstallAppPrerequisites()
{
    LOG_SCOPE("CInstall::InstallAppPrerequisites");
    SETUP_PARMS* sp = m_pSetupParms;
    CProgBarData& progress = sp->m_ProgBarData;
    BOOL bRetVal = TRUE;
    if (!CInstallNet3(sp).InstallNet3()) {
        sp->nInstallAppResultCode = APP_RESULT_DOTNET_FAILED;
        bRetVal = FALSE;
    }
    progress.SetProgBarCnt(APP_INSTALL_PROGRESS_DOTNET, 0);
    // DirectX is not tried after .NET failed: the run fails on the first prerequisite.
    if (bRetVal && !CInstallDirectX(sp).InstallDirectX()) {
        sp->nInstallAppResultCode = APP_RESULT_DIRECTX_FAILED;
        bRetVal = FALSE;
    }
    progress.SetProgBarCnt(APP_INSTALL_PROGRESS_DIRECTX, 0);
    // A cancel during either step also gives FALSE but sets no result code; InstallApp finds the
    // cancel again by its own test.
    if (GetCancelState() != 0)
        bRetVal = FALSE;
    _log.Exit("CInstall::InstallAppPrerequisites : bRetVal = %d, nInstallAppResultCode = %lX", bRetVal,
              sp->nInstallAppResultCode);
    return bRetVal;
}

// Returns the result of the application lines and adds status bits to *pdwStatus. The bits are
// only ever ORed in, so the caller must set the value to 0 first.
DWORD CInstall::InstallAppSections(DWORD* pdwStatus)
{
    LOG_SCOPE("CInstall::InstallAppSections");
    SETUP_PARMS* sp = m_pSetupParms;
    // The matching call with TRUE comes after the lines, and only when the install was not
    // stopped.
    if (sp->dwWAFlags & WA_AUDIO_SRV)
        AudioSrvWA(FALSE);
    // The ID must be known before UninstallUWPPackage, which uses it to find the device's section
    // in the INF files. It is needed again at the end for the WaveRT lines. An ID that the caller
    // supplied is kept.
    if (sp->csPNPIDFromRQI.IsEmpty()) {
        CDevNode node;
        char szDeviceID[DEVNODE_ID_SIZE] = "";
        if (node.FindInstalledTlvrDevice(szDeviceID, FALSE))
            sp->csPNPIDFromRQI = szDeviceID;
    }
    UninstallUWPPackage();

    // The engine's own setup-file part runs the lines: what they leave (the result code, the
    // deferred lines) is read from it here and by DoGyorDeferInstallApp.
    CINIFile& ini = *this;
    ini.ReInitialize(CString(sp->szSetupSrcDir));
    SetUserInfoReg();
    CStringList cslFolders;
    // The run's own folder is added at the tail, so its lines come after those of the parent
    // folders.
    if (!sp->csParentFilePath.IsEmpty())
        GetParentPaths(sp->csParentFilePath, &cslFolders);
    cslFolders.AddTail(CString(sp->szSetupSrcDir));
    // The identifier names the application's record key: one key name only.
    const CString& csAppID = sp->sINIFileParms.csAltUninstallerCmdLine;
    // A backslash would turn the one key name into a path to a deeper key: "AL3" is accepted,
    // "AL3\Sub" is not. A refused identifier stops only the registry operations; the application
    // lines still run.
    const BOOL bAppID = !csAppID.IsEmpty() && csAppID.Find('\\') < 0;
    if (!csAppID.IsEmpty() && !bAppID)
        _log.Failure("the application identifier is no key name: no registry operations for it");
    // One object for the pass before the lines and the pass after them.
    CInstallRegOps regOps(sp);
    if (bAppID)
        regOps.ProcessRegOpsDefinedParms(APP_REGOPS_PHASE_BEFORE, NULL, csAppID);
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, FALSE);

    // The install tag ("IT") names the application's section; without it the files' "TASKS" runs.
    const LPCSTR pszSectionTag =
        sp->csInstallTag.IsEmpty() ? APP_INSTALL_DEFAULT_SECTION : sp->csInstallTag.GetString();
    _log.Line("the application section : %s", pszSectionTag);
    DWORD dwINIResult = 0;
    // The status bits collect over the folders, so one folder that installed something or needs a
    // restart is enough. An abort leaves the remaining folders unread.
    for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;) {
        const CString& csFolder = cslFolders.GetNext(pos);
        *pdwStatus |= ini.InstallINIFiles(APP_INSTALL_DEVICE_ID, csFolder.GetString(), &sp->sProgBarIconData,
                                          pszSectionTag, 0);
        if (sp->dwAppInstallState == APP_INSTALL_STATE_ABORT)
            break;
    }
    // The value is taken before DoInstallCaseSKLtoKBL gets the engine, so what is returned is the
    // result the loop left.
    dwINIResult = ini.m_dwInstallAppRetVal;
    if (sp->dwAppInstallState == APP_INSTALL_STATE_ABORT)
        DoInstallCaseSKLtoKBL(ini, cslFolders);

    sp->m_ProgBarData.SetProgBarCnt(APP_INSTALL_PROGRESS_INI_DONE, 0);
    // The state is read afresh after the special case above. Any value other than 0, not just the
    // abort, skips the finishing work.
    if (sp->dwAppInstallState == 0) {
        if (bAppID)
            regOps.ProcessRegOpsDefinedParms(APP_REGOPS_PHASE_AFTER, NULL, INSTALL_REGOPS_NO_ID);
        CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, TRUE);
        if (!sp->csPNPIDFromRQI.IsEmpty()) {
            // The part before the first backslash is cut off: "HDAUDIO\FUNC_01" has it at 7, and
            // Mid(8) gives "FUNC_01". Without a backslash Find gives -1 and the whole ID is used.
            const int nSlash = sp->csPNPIDFromRQI.Find('\\');
            const CString csID = sp->csPNPIDFromRQI.Mid(nSlash + 1);
            for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;)
                ini.ProcessWaveRTINIFile(cslFolders.GetNext(pos).GetString(), csID.GetString());
        }
        if (sp->dwWAFlags & WA_AUDIO_SRV)
            AudioSrvWA(TRUE);
    } else {
        _log.Line("the application install was stopped : dwAppInstallState = %lu", sp->dwAppInstallState);
    }
    _log.Exit("CInstall::InstallAppSections : dwINIResult = %lu, *pdwStatus = %lu", dwINIResult, *pdwStatus);
    return dwINIResult;
}

// Writes the result code and the .NET version text to the registry for the parent instance. It
// does nothing unless the run has FROM_RQI and the code is not 0, so InstallApp can call it after
// each failure without asking.
void CInstall::HandAppResultToParent()
{
    SETUP_PARMS* sp = m_pSetupParms;
    if (!(sp->dwSetupConfig & FROM_RQI) || sp->nInstallAppResultCode == 0)
        return;
    LOG_SCOPE("CInstall::HandAppResultToParent");
    CString csVersion = sp->VerifyDotNetData.csVersion;
    // Version "3.5" with service pack 1 becomes "3.5 SP1"; with service pack 0 the version stands
    // alone.
    if (sp->VerifyDotNetData.nServicePack != 0) {
        CString csWithSP;
        csWithSP.Format("%s SP%lu", sp->VerifyDotNetData.csVersion.GetString(),
                        static_cast<unsigned long>(sp->VerifyDotNetData.nServicePack));
        csVersion = csWithSP;
    }
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    const DWORD dwCode = sp->nInstallAppResultCode;
    registry.CreateKey(APP_PARENT_STATUS_KEY);
    // The status is written first, and when that fails the version is not tried. A failure is
    // logged and changes nothing in the run's own result.
    if (!registry.WriteValue(APP_PARENT_STATUS_KEY, APP_PARENT_STATUS_VALUE, &dwCode, REG_DWORD, sizeof dwCode) ||
        !registry.WriteString(CString(APP_PARENT_STATUS_KEY), CString(APP_PARENT_DOTNET_VALUE), csVersion))
        _log.Failure("FAILED to hand the result to the parent");
    _log.Line("SAVED_YOR_INFO_REG_VALUE_INSTALL_APP_STATUS, = %lX", dwCode);
}

// Runs the lines that the first pass put off, once for each device that this run installed.
// Nothing is returned: a restart request goes to dwSetupConfig, and the other bits of the result
// are not used.
void CInstall::DoGyorDeferInstallApp()
{
    LOG_SCOPE("CInstall::DoGyorDeferInstallApp");
    SETUP_PARMS* sp = m_pSetupParms;
    CINIFile::ReInitialize(CString(sp->szSetupSrcDir));
    if (!CINIFile::m_bInstallAppDeferred) {
        _log.Exit("CInstall::DoGyorDeferInstallApp : no deferred application line in this run");
        return;
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        // Either installed status will do; DEVICE_NEW_INSTALLED is the one that a successful
        // InstallApp gives to its devices.
        if (d.SetupStatus != DEVICE_INSTALLED_BY_RUN && d.SetupStatus != DEVICE_NEW_INSTALLED)
            continue;
        // Here the device's own ID selects the lines and no section tag is given, unlike the
        // application pass, which uses a fixed ID and a named section.
        const DWORD dwResult = CINIFile::InstallINIFiles(d.csDeviceID.GetString(), sp->szSetupSrcDir,
                                                         &sp->sProgBarIconData, NULL, APP_DEFERRED_PASS);
        if (dwResult & INI_FILES_REBOOT)
            sp->dwSetupConfig |= CFG_FR;
    }
}
