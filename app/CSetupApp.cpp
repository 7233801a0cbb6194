// Start-up, the end-of-run work and the exit code of the application object.
#include "app/CSetupApp.h"

#include "app/archive/SelfExtractArchive.h"
#include "app/engines/InstallAppServicesSetup.h"
#include "app/engines/LaunchServicesSetup.h"
#include "app/engines/SetupEngines.h"
#include "app/restart/RestartApi.h"
#include "app/restart/SelfDeleteCopy.h"
#include "app/run/ContinuationCopy.h"
#include "app/updatepackage/MUPExitCodes.h"
#include "device/CDynamicApi.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/LogSetup.h"
#include "foundation/log/Logger.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/system/OSVersion.h"
#include "foundation/system/SystemFolders.h"
#include "uninstall/run/NestedUninstaller.h"

namespace {

ARCHIVE_ACCESS_TABLE g_archiveAccess = {FindOwnArchive, HoldOwnProgramFile, CreateSelfExtractArchive};

} // namespace

ARCHIVE_ACCESS_TABLE& GetArchiveAccess()
{
    return g_archiveAccess;
}

namespace {

// The archive object of the table in use when a package mode runs.
ISelfExtractArchive* CreateArchiveNow()
{
    return GetArchiveAccess().pfnCreateArchive != nullptr ? GetArchiveAccess().pfnCreateArchive() : nullptr;
}

} // namespace

CSetupApp::CSetupApp()
    : CSetupISS(&m_SetupParms), m_Reboot(&m_SetupParms), m_MutexNames(GetRunMutexNames()),
      m_pfnTranslateMUP(TranslateMUPRetValWord),
      m_lstCloseAppWindows(SETUP_PARMS_LIST_BLOCK_SIZE), m_eRunLogStart(RUN_LOG_NONE), m_bPreInstallShowsInterface(FALSE),
      m_bPackedProgram(FALSE), m_bPackageUnheld(FALSE), m_bOpenFolder(FALSE), m_bRunsFromCopy(FALSE),
      m_bCopyFailed(FALSE), m_bRanFromCopy(FALSE), m_dwCopyExitCode(0), m_pfnIsProcessUserAdmin(IsProcessUserAdmin),
      m_pfnRightsMessageBox(ShowRightsMessageBox), m_bSelfDeleteRecordedFolder(FALSE)
{
    SetSetupParms(&m_SetupParms);
    m_csProgramPath = GetModulePath();
    m_Reboot.SetProgramPath(m_csProgramPath);
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    ApplySetupParmsDefaults(&m_SetupParms, szWindows,
                            m_csProgramPath.Left(m_csProgramPath.ReverseFind('\\') + 1).GetString(),
                            IsOS64Bit());
    m_Install.Initialize(&m_SetupParms);
    m_SetupParms.pInstall = &m_Install;
    // ---- The install engine serves the run and the setup-file engine ----
    m_Install.SetPackageAccess(CreateArchiveNow, &GetMUPExtractAccess());
    SetInstallEngine(&m_Install);
    RegisterInstallEngineServices();
    // ---- The uninstall engine serves the run and the install engine's nested uninstalls ----
    m_Uninstall.Initialize(&m_SetupParms);
    m_SetupParms.pUninstall = &m_Uninstall;
    SetUninstallEngine(&m_Uninstall);
    RegisterUninstallEngineServices(TRUE);
}

CSetupApp::~CSetupApp()
{
    // The update-package clean-up reads the record, which goes before the CSetupMUP part does.
    CleanUpAfterUninstall();
    if (GetInstallEngine() == &m_Install)
        SetInstallEngine(nullptr);
    if (GetUninstallEngine() == &m_Uninstall)
        SetUninstallEngine(nullptr);
    RegisterUninstallEngineServices(FALSE);
}

BOOL CSetupApp::InitInstance()
{
    InstallLaunchServices();
    // The install engine's services: the plug-in prompt and the switch reader.
    InstallInstallAppServices();
    m_csCmdLine = m_lpCmdLine ? m_lpCmdLine : "";
    // Known before anything reads the program's folder: a packed program's folder is not its package.
    FindOwnPackage();
    // Before anything of the run: not even its mutexes are this process's when a copy runs it.
    RunFromOpenFolder();
    if (m_bRanFromCopy)
        return TRUE;

    RUN_MUTEX_STATE mutexes;
    OpenRunMutexes(m_MutexNames, &mutexes);
    m_SetupParms.hRootMutex = mutexes.hRootMutex;
    m_SetupParms.hRootNoRQIMutex = mutexes.hRootNoRQIMutex;
    m_SetupParms.bCoInstRunning = mutexes.bCoInstRunning ? 1 : 0;
    m_csStartupMessages[STARTUP_MSG_ROOT_MUTEX] = mutexes.csRootMessage;
    m_csStartupMessages[STARTUP_MSG_NO_RQI_MUTEX] = mutexes.csNoRQIMessage;
    m_csStartupMessages[STARTUP_MSG_COINST_MUTEX] = mutexes.csCoInstMessage;
    ReadINIFlags();
    SetPersistedAppCompatFlag();
    DoBlockedFilesWorkAround();

    if (!RunPatchCode(m_csCmdLine.GetString()))
        RunSetupApp(m_csCmdLine.GetString());

    if (!(m_SetupParms.dwSetupConfig & SELF_DELETE_AT_EXIT)) {
        m_Reboot.WaitForLastYORInstance();
        m_Reboot.SetupForReboot();
    }
    SetupRetVal();
    LOG_SCOPE("CSetupApp::InitInstance()");
    _log.Exit("CSetupApp::InitInstance() : m_SetupParms.nRetVal = %d", static_cast<int>(m_SetupParms.nRetVal));
    return static_cast<BOOL>(m_SetupParms.nRetVal);
}

void CSetupApp::FindOwnPackage()
{
    DWORD dwTrailerDistance = 0;
    m_bPackedProgram = GetArchiveAccess().pfnFindOwnArchive(&dwTrailerDistance);
    m_bPackageUnheld = m_bPackedProgram && !GetArchiveAccess().pfnHoldOwnProgram();
}

int CSetupApp::SetupRetVal()
{
    return ComputeSetupRetVal(&m_SetupParms, m_pfnTranslateMUP);
}

void CSetupApp::WriteExitCodeValue()
{
    SETUP_PARMS& sp = m_SetupParms;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetParmsResultView());
    if ((sp.dwSetupConfig & CALLED_BY_INSTALLSHIELD) && (sp.dwSetupConfig & ROOT_INSTANCE)) {
        LOG_SCOPE("CSetupApp::WriteExitCode");
        DWORD dwCurrent = 0;
        DWORD dwSize = sizeof(dwCurrent);
        if (key.ReadValue(sp.szParmsRegKey, EXIT_CODE_VALUE, &dwCurrent, &dwSize) == sizeof(dwCurrent)) {
            _log.Detail("Current ExitCode in registry = %d", static_cast<int>(dwCurrent));
            for (DWORD dwOverwritable : EXIT_CODE_OVERWRITABLE) {
                if (dwCurrent == dwOverwritable) {
                    _log.Detail("Overwrite to registy ExitCode = %d", static_cast<int>(sp.nRetVal));
                    if (!key.WriteValue(sp.szParmsRegKey, EXIT_CODE_VALUE, &sp.nRetVal, REG_DWORD, sizeof(DWORD)))
                        _log.Failure("ExitCode could not be written under %s", sp.szParmsRegKey);
                    break;
                }
            }
        } else {
            _log.Detail("Write to registy ExitCode = %d", static_cast<int>(sp.nRetVal));
            key.CreateKey(sp.szParmsRegKey);
            if (!key.WriteValue(sp.szParmsRegKey, EXIT_CODE_VALUE, &sp.nRetVal, REG_DWORD, sizeof(DWORD)))
                _log.Failure("ExitCode could not be written under %s", sp.szParmsRegKey);
        }
    } else if (key.IsValueNamePresent(sp.szParmsRegKey, EXIT_CODE_VALUE)) {
        LOG_SCOPE("CSetupApp::WriteExitCode");
        if (!key.DeleteValue(sp.szParmsRegKey, EXIT_CODE_VALUE))
            _log.Failure("ExitCode could not be deleted under %s", sp.szParmsRegKey);
        else if (key.IsKeyEmpty(sp.szParmsRegKey) && !key.DeleteKeyTree(sp.szParmsRegKey, FALSE, FALSE, TRUE))
            _log.Failure("%s could not be deleted", sp.szParmsRegKey);
    }
}

void CSetupApp::FinishProgBar()
{
    SETUP_PARMS& sp = m_SetupParms;
    const ULONGLONG config = sp.dwSetupConfig;
    const BOOL bRoot = sp.hRootMutex != NULL;
    if ((config & CALLED_BY_INSTALLSHIELD) || (!(config & (FROM_RQI | FROM_COINST_UNINST)) && bRoot) ||
        (sp.dwMode & (SELF_DELETE_COPY_MODE | INSTALL_SELF_EXTRACT_MODE)) || (config & FROM_IS_REFRESH)) {
        sp.m_ProgBarData.SetProgBarCnt(PROGBAR_MAX, 0);
        sp.m_ProgBarData.EndProgBar();
    }
}

void CSetupApp::RestartAtExit(BOOL bLogWasOn)
{
    if (m_SetupParms.dwSetupConfig & (SELF_DELETE_AT_EXIT | FROM_IS_REFRESH))
        return;
    if (m_Reboot.m_bForceReboot) {
        m_Reboot.RebootSystem();
    } else if (m_Reboot.m_bRebootNeeded && !m_SetupParms.bYORNameGiven) {
        // The exit code stays the one the run computed, whatever the question does.
        if (GetRestartApi().pfnSetupPromptReboot(NULL) == PROMPT_REBOOT_FAILED) {
            // A fresh instance asks instead, at its start.
            DWORD dwSpawn = GetRestartApi().pfnSpawnRestartQuestion(m_csProgramPath.GetString());
            // The run log is closed by now; the line goes to its end.
            if (bLogWasOn)
                EnableLogging();
            {
                LOG_SCOPE("CSetupApp::RestartAtExit");
                _log.Detail("the restart question failed; started the program with%s: %lX", DOREBOOT_SWITCH, dwSpawn);
            }
            if (bLogWasOn) {
                GetLogger()->Flush(TRUE);
                DisableLogging();
            }
        }
    }
}

int CSetupApp::ExitInstance()
{
    SETUP_PARMS& sp = m_SetupParms;
    // The copy did the whole run, its end included.
    if (m_bRanFromCopy)
        return static_cast<int>(m_dwCopyExitCode);
    {
        LOG_SCOPE("CSetupApp::ExitInstance()");
        if (sp.hRootMutex != NULL)
            CloseHandle(sp.hRootMutex);
        if (sp.hRootNoRQIMutex != NULL)
            CloseHandle(sp.hRootNoRQIMutex);
        // The handles keep their values: they still tell the steps below that this is the root.
        StopHelperServicesAtExit();

        if (sp.dwSetupConfig & SELF_DELETE_AT_EXIT) {
            UnloadDynamicApi();
            RunSelfDeleteAtExit(m_SelfDeleteCopy, m_csProgramPath, sp.dwMode, sp.dwSetupConfig,
                                sp.csUninstallDeviceID, m_bSelfDeleteRecordedFolder);
        } else if (!(sp.dwSetupConfig & FROM_IS_REFRESH)) {
            LogResult(static_cast<int>(sp.nRetVal));
            if (IsUpdateLoggingEnabled())
                GetUpdateLogger()->Write(MUP_LOG_UPDATE_RESULT);
            UnloadDynamicApi();
            CloseARPWindowAtExit();
            WriteExitCodeValue();
        }
        if ((sp.dwMode & SILENT_MODE) && (sp.dwMode & INSTALL_MODE))
            WriteISSetupLogResult();
        // A copy made for an uninstall that did not come to start it has nothing left to do.
        m_SelfDeleteCopy.RemoveUnstarted();

        FinishProgBar();
        RootCleanUpAtExit();
        // A continuation run from the copy kept for it leaves that copy to go.
        if (sp.hRootMutex != NULL)
            RemoveKeptContinuationCopy(m_csProgramPath);
        AppSyncAtExit();
        _log.Exit("CSetupApp::ExitInstance()");
    }
    const BOOL bLogWasOn = IsLoggingEnabled();
    if (bLogWasOn) {
        GetLogger()->Flush(TRUE);
        GetLogger()->CopyLogFile(sp.LogCfgParms.csLogCopyPath);
        DisableLogging();
    }
    RestartAtExit(bLogWasOn);
    RefreshShellAtExit();
    if (sp.dwSetupConfig & FROM_IS_REFRESH)
        DoISRefreshARWindows();
    if (sp.dwSetupConfig & FROM_IS_MSI_UNINSTALL)
        sp.nRetVal = 0;
    return static_cast<int>(sp.nRetVal);
}
