// CUninstall: the uninstall of an application that the application-install mode installed from
// setup INI files ("-UA" with the application's identifier). The identifier comes from the command
// line: it names a registry key ("Software\YOR\<id>\IniParms", the RegOpsPaths record) only when it
// is one key name, and it is kept here, whatever a branch does to the run's fields.
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/regops/RegOpsCodes.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/engine/INIFileCodes.h"
#include "setupfile/facade/CINIFile.h"
#include "setupfile/facade/INIFileFlagOps.h"
#include "setupfile/uninstall/UninstallRecordCodes.h"
#include "uninstall/alternate/OtherProductPackages.h"
#include "uninstall/regops/CUninstallRegOps.h"
#include "uninstall/run/InstallInfEntries.h"
#include "uninstall/run/StandInCopy.h"
#include "uninstall/run/UninstallNames.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Progress of the application uninstall (stage 0).
enum : DWORD {
    APP_UNINSTALL_PROGRESS_STARTED = 10,
    APP_UNINSTALL_PROGRESS_BEFORE_DONE = 20,
    APP_UNINSTALL_PROGRESS_PASS_DONE = 80,
    APP_UNINSTALL_PROGRESS_RECORD_DONE = 90,
    APP_UNINSTALL_PROGRESS_DONE = 95,
};

#define APP_INI_PARMS_KEY_FORMAT "Software\\YOR\\%s\\IniParms"
#define APP_INSTALL_SECTION_VALUE "InstallSection"
// The longest section name read (bytes, terminator included).
constexpr int APP_INSTALL_SECTION_SIZE = 260;

// One key name: not empty, no "\" that would reach another key.
BOOL IsAppIDKeyName(const CString& csAppID)
{
    return !csAppID.IsEmpty() && csAppID.Find('\\') < 0 && csAppID != "." && csAppID != "..";
}

} // namespace

BOOL CUninstall::UninstallApp(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: UninstallApp");
    m_pSetupParms = pSetupParms;
    CProgBarData& progress = pSetupParms->m_ProgBarData;
    progress.SetProgBarCnt(APP_UNINSTALL_PROGRESS_STARTED, 0);
    int nRetVal = 0;
    if (pSetupParms->dwMSIAppModeUninstall & FOR_MSI_APP_MODE_UNINSTALL) {
        CINIFile ini(pSetupParms);
        nRetVal = ini.UninstallMSIApps();
        _log.Line("the MSI application-mode uninstall : nRetVal = %d", nRetVal);
    } else {
        // The directive branch describes its entries in the run's "I" field: the identifier is
        // this copy from here on.
        CString csAppID = pSetupParms->csUninstallDeviceID;
        csAppID.Trim();
        BOOL bGoOn = TRUE;
        if (csAppID.Find(',') >= 0) {
            nRetVal = RunOtherUninstallers(csAppID) ? 1 : 0;
            if (nRetVal == 1 && !(pSetupParms->dwSetupConfig & DISABLE_SELF_DELETE))
                SetSelfDeleteAtExit(_log);
            else if (nRetVal != 1)
                bGoOn = FALSE;
        }
        if (csAppID.CompareNoCase(INSTALL_INF_APP_ID) == 0) {
            nRetVal = UninstallInstallInfDirective();
            if (nRetVal != 1)
                bGoOn = FALSE;
            else if (IsRunFromInstalledFolder() && !(pSetupParms->dwSetupConfig & DISABLE_SELF_DELETE))
                SetSelfDeleteUnlessOtherPackagesFolder(_log);
        }
        // The application's own pass counts when its section ran; otherwise the branch taken
        // (the comma list's uninstallers, the InstallInf packages) gives the result.
        if (bGoOn && UninstallAppSections(csAppID) == 1)
            nRetVal = 1;
        // A stand-in copy that took nothing back says so in the run's result.
        if (nRetVal != 1 && !pSetupParms->csStandInFor.IsEmpty()) {
            _log.Failure("the stand-in copy took nothing back: the run fails");
            pSetupParms->nRetVal |= RETVAL_FAILURE;
        }
    }
    progress.SetProgBarCnt(APP_UNINSTALL_PROGRESS_DONE, 0);
    _log.Exit("CUninstall :: UninstallApp : nRetVal = %d", nRetVal);
    return nRetVal;
}

int CUninstall::UninstallAppSections(const CString& csAppID)
{
    LOG_SCOPE("CUninstall :: UninstallAppSections : %s", csAppID.GetString());
    SETUP_PARMS* sp = m_pSetupParms;
    // The pass deletes the install section it replays and the list roots it runs: with no setup
    // INI file to replay them from, that would only take away what the installed program's own
    // uninstall needs.
    if (IsStandInWithoutSetupFiles(_log, *sp, sp->szSetupSrcDir)) {
        _log.Exit("CUninstall :: UninstallAppSections : nRetVal = 0 (nothing read)");
        return 0;
    }
    CProgBarData& progress = sp->m_ProgBarData;
    CINIFile ini(sp);
    CUninstallRegOps regOps(sp);
    const BOOL bKeyName = IsAppIDKeyName(csAppID);
    if (!bKeyName)
        _log.Failure("the identifier is no key name: its install section and registry operations are not read");

    CString csSection = UNINSTALL_SECTION_TAG;
    if (bKeyName) {
        char szKey[MAX_PATH] = {};
        if (std::snprintf(szKey, sizeof szKey, APP_INI_PARMS_KEY_FORMAT, csAppID.GetString()) < (int)sizeof szKey) {
            // The application's setup INI file writes the record with its registry lines: it lies
            // where those landed (in this program's INF installer or in the 64-bit installer the
            // install was handed over to), else in the program's own view.
            std::vector<REGSAM> views = GetSetupFileLinesViews();
            views.push_back(GetRegOpsPathsRecordView());
            for (const REGSAM view : views) {
                CRegistryKey key(HKEY_LOCAL_MACHINE, view);
                CString csValue;
                if (key.ReadString(szKey, APP_INSTALL_SECTION_VALUE, csValue) > 0 &&
                    csValue.GetLength() < APP_INSTALL_SECTION_SIZE) {
                    csSection = csValue;
                    key.DeleteValue(szKey, APP_INSTALL_SECTION_VALUE);
                    key.DeleteKeyTree(szKey, TRUE, FALSE, TRUE);
                    break;
                }
            }
        }
    }
    _log.Line("the install section : %s", csSection.GetString());

    if (bKeyName)
        regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_BEFORE, NULL, csAppID);
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, FALSE);
    progress.SetProgBarCnt(APP_UNINSTALL_PROGRESS_BEFORE_DONE, 0);

    UNINSTALL_INI_DATA data;
    std::memset(&data, 0, sizeof data);
    std::snprintf(data.szSectionTag, sizeof data.szSectionTag, "%s", csSection.GetString());
    std::snprintf(data.szUninstallINIFolder, sizeof data.szUninstallINIFolder, "%s", sp->szSetupSrcDir);
    // An application is no device: the engine starts without one being present. The co-installer
    // that started the uninstall names the device the application came with; else the "I" value.
    CString csDeviceID = sp->csPNPIDFromRQITail;
    csDeviceID.Trim();
    if (csDeviceID.IsEmpty())
        csDeviceID = csAppID;
    const DWORD dwResult =
        ini.UninstallINIFiles(csDeviceID.GetString(), UNINSTALL_REPLAY_APPS_ONLY | INI_INIT_ANY_DEVICE, &data);
    _log.Line("UninstallINIFiles : dwResult = %lX", dwResult);

    if (bKeyName)
        regOps.ProcessRegOpsDefinedParms(UNINSTALL_REGOPS_APPLICATION | REGOPS_MODE_UNINSTALL_AFTER, NULL, csAppID);
    CINIFileFlagOps::ProcessFlagsOpsINIFile(sp, &m_kDeviceDataList, TRUE);
    progress.SetProgBarCnt(APP_UNINSTALL_PROGRESS_PASS_DONE, 0);
    // The InstallInf packages share the saved record with the product's other packages.
    if (csAppID.CompareNoCase(INSTALL_INF_APP_ID) == 0 && IsOtherProductPackageInstalled(INSTALL_INF_APP_ID))
        _log.Line("another package of the product is installed: the saved record stays");
    else
        DeleteSavedInstallInfo();
    progress.SetProgBarCnt(APP_UNINSTALL_PROGRESS_RECORD_DONE, 0);

    int nRetVal = 0;
    if (dwResult & UNINSTALL_RESULT_CAB_RESTART)
        sp->dwSetupConfig |= REBOOT_REQUIRED;
    for (const INI_RESULT_BIT_MAP& map : INI_UNINSTALL_RESULT_BITS) {
        if (dwResult & map.dwIniBit)
            sp->dwSetupConfig |= map.ullConfigBit;
    }
    if (dwResult & UNINSTALL_RESULT_SECTION_RAN) {
        nRetVal = 1;
        if (data.bSelfCopied && !(sp->dwSetupConfig & DISABLE_SELF_DELETE))
            SetSelfDeleteAtExit(_log);
    }
    _log.Exit("CUninstall :: UninstallAppSections : nRetVal = %d", nRetVal);
    return nRetVal;
}
