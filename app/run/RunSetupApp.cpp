// One run of the application object: the command line, the run log, and the dispatch to the mode
// the switches chose.
#include "app/CSetupApp.h"

#include "app/cmdline/CommandLineNormalizer.h"
#include "app/cmdline/SavedCmdLine.h"
#include "app/dialogs/SetupDlg.h"
#include "app/restart/RestartApi.h"
#include "device/CDynamicApi.h"
#include "foundation/core/ProgramVersion.h"
#include "foundation/log/LogInitParms.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/LogSetup.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/RestartRegistration.h"

namespace {

#define DOREBOOT_SWITCH_TEXT "DOREBOOT"
#define COMPRESS_SWITCH_TEXT "-COMPRESS"
#define PARMS_CMDLINE_VALUE "CmdLine"

} // namespace

BOOL CSetupApp::ContainsSwitchText(const CString& csCmdLine, LPCSTR pszText) const
{
    return csCmdLine.Find(pszText) >= 0;
}

void CSetupApp::StartRunLog()
{
    SETUP_PARMS& sp = m_SetupParms;
    if (m_eRunLogStart == RUN_LOG_FROM_L2) {
        // The co-installer logs alongside a root run that it did not start.
        if (sp.hRootMutex != NULL && !(sp.dwSetupConfig & FROM_RQI))
            CreateCoinstLogEnableFile(GetLogInitParms(sp));
    } else if (m_eRunLogStart == RUN_LOG_FROM_COINST_FILE) {
        BOOL bDetail = FALSE;
        if (!FindCoinstLogEnableFile(&bDetail))
            return;
        sp.LogCfgParms.bDetailLog = bDetail ? 1 : 0;
    } else {
        return;
    }
    // A run without a log name ("SCERT") keeps logging off: its lines would reach no file.
    const CString& csName = sp.LogCfgParms.csLogFileName;
    GetLogger()->Init(csName.IsEmpty() ? NULL : csName.GetString(), GetLogInitParms(sp));
    if (!csName.IsEmpty())
        EnableLogging();
}

int CSetupApp::RunSetupApp(LPCSTR pszCmdLine)
{
    SETUP_PARMS& sp = m_SetupParms;
    CString csWork(pszCmdLine);
    sp.hResInstance = m_hInstance;
    NormalizeCommandLine(csWork);

    // The one-shot modes end the run after their one job (not in a run that is to fail).
    if (!m_bPackageUnheld && !m_bCopyFailed && RunOneShotModes(csWork))
        return static_cast<int>(sp.nRetVal);
    RegisterForRestart();
    if (ContainsSwitchText(csWork, DOREBOOT_SWITCH_TEXT)) {
        GetRestartApi().pfnSetupPromptReboot(NULL);
        sp.nRetVal = RETVAL_SUCCESS;
        return 0;
    }
    if (!ContainsSwitchText(csWork, COMPRESS_SWITCH_TEXT)) {
        // The parent folders' INI files are read with the program's own: their list comes first.
        CString csParents = csWork;
        TakeParentFolders(csParents);
        ReadSetupCfgFromINI(csWork);
        sp.csCmdLine = csWork;
        ReadFileCfgFromINIs();
        ReadServiceCfgFromINIs();
    }
    InitDynamicApi(&sp.dwSetupConfig);

    NormalizeCommandLine(csWork);
    CRegistryKey parms(HKEY_LOCAL_MACHINE, GetParmsCmdLineView());
    CString csSaved;
    if (parms.ReadString(sp.szParmsRegKey, PARMS_CMDLINE_VALUE, csSaved) > 0) {
        NormalizeCommandLine(csSaved);
        const SAVED_CMDLINE_TAKEN taken = TakeSavedCmdLine(*this, csSaved, sp.bCoInstRunning);
        m_csStartupMessages[STARTUP_MSG_SAVED_CMDLINE] = taken.csMessage;
        if (!taken.csAccepted.IsEmpty())
            csWork += " " + taken.csAccepted;
    }
    sp.csCmdLine = csWork;

    GetISEmulationParms(csWork);
    GetSetupModeInfo(csWork);
    CString csConfig = csWork;
    GetSetupConfigInfo(csConfig);
    if (sp.hRootMutex != NULL)
        sp.dwSetupConfig |= ROOT_INSTANCE;

    StartRunLog();
    {
        LOG_SCOPE("CSetupApp::RunSetupApp");
        _log.Detail("%s %s", m_csProgramPath.GetString(), pszCmdLine);
        // Its archive cannot be read through the hold, and its folder is no package's: nothing is trusted.
        if (m_bPackageUnheld) {
            _log.Failure("this package's own file cannot be held (another program holds it open), is not the "
                         "file that runs, or its end cannot be read whole: the run ends without extracting or "
                         "reading its folder");
            sp.nRetVal |= RETVAL_FAILURE;
            return static_cast<int>(sp.nRetVal);
        }
        // A run from anyone's folder that would read it runs only from the copy, never in its place.
        if (m_bCopyFailed) {
            if (!m_csCopyLeftOut.IsEmpty())
                _log.Failure("%s: left out of the copy (a link or a file of more than one name is never copied "
                             "as itself)",
                             m_csCopyLeftOut.GetString());
            _log.Failure("the program lies in a folder that is not administrators-only and no copy of it could be run "
                         "from an administrators-only folder: the run ends without reading that folder");
            sp.nRetVal |= RETVAL_FAILURE;
            return static_cast<int>(sp.nRetVal);
        }
        // The start-up read the typed line alone; what was added to it since (a saved command line)
        // may ask for another mode, one that would read the folder: that run does not go on here.
        if (m_bOpenFolder && !m_bRunsFromCopy && !RunsInPlaceFromOpenFolder(sp.dwMode)) {
            _log.Failure("the program lies in a folder that is not administrators-only and the run's mode (dwMode = %lX) "
                         "would read it: the run ends without reading that folder", sp.dwMode);
            sp.nRetVal |= RETVAL_FAILURE;
            return static_cast<int>(sp.nRetVal);
        }
        if (!m_csStartedAs.IsEmpty()) {
            sp.csStandInFor = m_csStartedAs;
            NoteRunFromCopy();
        }
        if (!m_csStartupMessages[STARTUP_MSG_FOLDER_REFUSED].IsEmpty()) {
            EndRunOfRefusedFolder();
            return static_cast<int>(sp.nRetVal);
        }
    }
    if (sp.dwSetupConfig & VERIFY_CMDLINE_ONLY)
        return static_cast<int>(sp.nRetVal);
    // The single-job runs do their one job without the normal run's entry and exit lines.
    if (RunSingleJobModes())
        return static_cast<int>(sp.nRetVal);

    LOG_SCOPE("CSetupApp::RunSetupApp : %s", SETUP_APP_BANNER);
    _log.Detail("Version = V%s", YOR_VERSION_TEXT);
    _log.Detail("OS Platform = %s", GetOSPlatformName(GetOSPlatform()));
    _log.Detail("dwSetupConfig = %lX : dwMode = %lX", static_cast<DWORD>(sp.dwSetupConfig & 0xFFFFFFFF), sp.dwMode);
    for (const CString& csMessage : m_csStartupMessages)
        if (!csMessage.IsEmpty())
            _log.Detail("%s", csMessage.GetString());

    const BOOL bRightsFailed = !CheckRunRights();
    if (sp.dwMode == 0 || bRightsFailed) {
        sp.nRetVal |= RETVAL_FAILURE;
    } else {
        if (((sp.dwMode & INSTALL_MODE) && !(sp.dwMode & INSTALL_32TO64_MODE)) || (sp.dwMode & UNINSTALL_MODE)) {
            StopAnyRequestedProcess();
            CloseAnyRequestedAppWindows();
        }
        // ---- InstallShield emulation: the response files' restart choice ----
        // (a packed program's folder holds none of its package's files)
        if ((sp.dwMode & INSTALL_MODE) && !m_bPackedProgram)
            ReadSetupISS();
        // ---- end of InstallShield emulation ----
        RunModes();
        if (!m_csStartedAs.IsEmpty())
            EndRunFromCopy();
    }
    // ---- InstallShield emulation: the result file of the run ----
    WriteSetupLog();
    // ---- end of InstallShield emulation ----
    _log.Exit("CSetupApp::RunSetupApp : m_SetupParms.nRetVal = %d", static_cast<int>(sp.nRetVal));
    return static_cast<int>(sp.nRetVal);
}

// The setup proper. An interactive install shows the package's pictures while it runs: the splash
// screen's first tick starts the setup behind it. Every other run goes straight to the progress
// dialog, or to the silent run.
void CSetupApp::RunModes()
{
    SETUP_PARMS& sp = m_SetupParms;
    LOG_SCOPE("CSetupApp::RunModes : dwMode = %lX", sp.dwMode);
    CSetupDlg splash(&sp, nullptr);
    const BOOL bShowSplash = sp.SplashCfg.bSplashShown && (sp.dwMode & INSTALL_MODE) &&
                             !(sp.dwMode & (SILENT_MODE | NO_SPLASH | CONTINUED_INSTALL_MODE));
    if (bShowSplash) {
        _log.Detail("Display Splash Screen");
        splash.DoModal();
        // A splash that could not open, or was closed before its first tick, started nothing: the
        // run must not end as if it had installed.
        if (!splash.m_bStarted) {
            _log.Failure("the splash screen ended before the setup started; the setup runs without it");
            splash.RunSetupDlg();
        }
    } else {
        splash.RunSetupDlg();
    }
}
