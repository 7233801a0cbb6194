// The progress dialog's worker: one thread per step, calling the engines' entry points in the
// order of the run mode. The dialog's thread sets the step and status 1 before the start; the
// worker writes its results and then status 2 as its very last write.
#include "app/dialogs/StatusDlg0.h"

#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/EULADlg.h"
#include "app/dialogs/SetupResources.h"
#include "app/engines/SetupEngines.h"
#include "app/updatepackage/SetupMUP.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "framework/CWinThread.h"

// Runs the long steps of a setup on a worker thread and shows the agreement and message boxes they
// need. A start method puts the step into m_dwState and launches CStatusDlgThread0, which switches
// on it, calls the install or uninstall engine and leaves the outcome in m_bStepResult and the
// SETUP_PARMS. All steps share this one block without a lock, so a new step must not be started
// while m_dwThreadStatus is still running. The object and its SETUP_PARMS must outlive the worker.
CStatusDlg0::CStatusDlg0(SETUP_PARMS* pSetupParms)
    : m_pSetupParms(pSetupParms), m_pInstall(GetInstallEngine()), m_pUninstall(GetUninstallEngine())
{
}

BOOL CStatusDlg0::StartWorker(DWORD dwState)
{
    LOG_SCOPE("CStatusDlg0::StartWorker : dwState = %lu", dwState);
    // The running status has to be set before the thread exists: a short step could otherwise
    // write its finished status first and have it overwritten here, so the step would seem to run
    // forever.
    m_dwThreadStatus = THREAD_STATUS_RUNNING;
    m_dwState = dwState;
    if (AfxBeginThread(CStatusDlgThread0, this, THREAD_PRIORITY_NORMAL, 0, 0) == nullptr) {
        _log.Failure("AfxBeginThread failed, error = %lu", GetLastError());
        m_bStepResult = FALSE;
        // An earlier result is kept; only a zero one becomes the general failure, the same rule as
        // in FailWhenNoBitSet.
        if (m_pSetupParms->nRetVal == 0)
            m_pSetupParms->nRetVal = RETVAL_FAILURE;
        // No worker will ever report back, so the finished status is set here and a caller that
        // watches the status sees a failed step instead of waiting without end.
        m_dwThreadStatus = THREAD_STATUS_FINISHED;
        return FALSE;
    }
    return TRUE;
}

BOOL CStatusDlg0::SetupForCompress()
{
    return StartWorker(STATE_COMPRESS);
}

BOOL CStatusDlg0::SetupForExtract()
{
    return StartWorker(STATE_EXTRACT);
}

BOOL CStatusDlg0::SetupForInitialize()
{
    return StartWorker(STATE_INITIALIZING);
}

// The step is taken from m_dwTempState, which must be set beforehand to the removal or the install
// step. With STATE_NONE the worker would do nothing and hand back the result of the step before.
BOOL CStatusDlg0::SetupForInstallUninstallOrRemoveAndUpgrade()
{
    return StartWorker(m_dwTempState);
}

INT_PTR CStatusDlg0::ShowEULADialog()
{
    CEULA dlg(m_pSetupParms, nullptr);
    return dlg.DoModal();
}

// Called from the worker's install step, so the modal dialog runs on the worker thread and the
// step waits for the answer. A continued install, or one without DISPLAY_EULA, passes without a
// dialog and leaves the run phase alone.
BOOL CStatusDlg0::DisplayEULADialog()
{
    SETUP_PARMS* sp = m_pSetupParms;
    if ((sp->dwMode & CONTINUED_INSTALL_MODE) || !(sp->dwSetupConfig & DISPLAY_EULA))
        return TRUE;
    LOG_SCOPE("CStatusDlg0::DisplayEULADialog");
    // The phase is RUN_PHASE_EULA only while the dialog is up; the saved value goes back on
    // acceptance and refusal alike.
    DWORD dwPreviousPhase = sp->dwRunPhase;
    sp->dwRunPhase = RUN_PHASE_EULA;
    INT_PTR nResult = ShowEULADialog();
    sp->dwRunPhase = dwPreviousPhase;
    // Only the accept button counts as consent: a dialog that could not open, or was closed any
    // other way, declines.
    BOOL bAccepted = nResult == IDOK;
    _log.Exit("CStatusDlg0::DisplayEULADialog : nResult = %d, bAccepted = %d", static_cast<int>(nResult), bAccepted);
    return bAccepted;
}

// Either flag alone is enough to suppress the boxes. The callers then return without any output,
// so the result must also reach the user or parent process through the SETUP_PARMS.
BOOL CStatusDlg0::MessageBoxesAllowed() const
{
    return !(m_pSetupParms->dwSetupConfig & FROM_RQI) && !(m_pSetupParms->dwMode & SILENT_MODE);
}

void CStatusDlg0::ShowErrorBox(const std::wstring& text)
{
    std::wstring caption = LoadDialogText(m_pSetupParms, IDS_ERROR);
    MessageBoxW(NULL, text.c_str(), caption.c_str(), MB_TOPMOST | MB_ICONERROR);
}

void CStatusDlg0::DisplayFailureNoHWFoundMessageBox()
{
    if (!MessageBoxesAllowed())
        return;
    LOG_SCOPE("CStatusDlg0::DisplayFailureNoHWFoundMessageBox");
    std::wstring text = LoadDialogText(m_pSetupParms, IDS_NO_DEVICE_FOUND);
    // The loaded text carries the placeholder XXXX, which is replaced by the name of the missing
    // device.
    ShowErrorBox(ReplaceAll(text, L"XXXX", AnsiToWide(m_pSetupParms->csMissingDeviceName.GetString())));
}

void CStatusDlg0::DisplayAppErrorMessageBox()
{
    if (!MessageBoxesAllowed())
        return;
    LOG_SCOPE("CStatusDlg0::DisplayAppErrorMessageBox");
    VERIFY_DOTNET_DATA& dotNet = m_pSetupParms->VerifyDotNetData;
    // A version text that is already set wins. Otherwise it is built once and kept in the
    // SETUP_PARMS, where DisplayFailureVerifyDotNetMessageBox reads it: version 3.5 with service
    // pack 1 gives "3.5 SP1", with service pack 0 just "3.5".
    if (dotNet.csInstallAppRequiredVerStr.IsEmpty()) {
        CString csVersion;
        if (dotNet.nServicePack != 0)
            csVersion.Format("%s SP%lu", dotNet.csVersion.GetString(), dotNet.nServicePack);
        else
            csVersion = dotNet.csVersion;
        dotNet.csInstallAppRequiredVerStr = csVersion;
    }
    DisplayFailureVerifyDotNetMessageBox();
}

void CStatusDlg0::DisplayFailureVerifyDotNetMessageBox()
{
    if (!MessageBoxesAllowed())
        return;
    std::wstring version = AnsiToWide(m_pSetupParms->VerifyDotNetData.csInstallAppRequiredVerStr.GetString());
    std::wstring text = LoadDialogText(m_pSetupParms, IDS_DOTNET_REQUIRED);
    // The text is never used as a format string. Both spellings of the placeholder are replaced as
    // plain text, so a translation may contain either one.
    ShowErrorBox(ReplaceAll(ReplaceAll(text, L"%s", version), L"%S", version));
}

namespace {

void SetupProgress(SETUP_PARMS* sp, DWORD dwStage)
{
    sp->m_ProgBarData.Setup(dwStage, PROGBAR_MAX, 0, sp, FALSE);
}

void WriteUpdateLogComplete()
{
    if (IsUpdateLoggingEnabled())
        GetUpdateLogger()->Write(MUP_LOG_COMPLETE);
}

// The user chose to remove the installed package from an install run: its saved uninstaller, or
// this package's own uninstall of the run's devices, as a waited-for child.
BOOL RunRemoveFromInstall(CStatusDlg0* pDlg, BOOL bResult)
{
    SETUP_PARMS* sp = pDlg->m_pSetupParms;
    CString csPath;
    CString csArgs;
    // The saved uninstaller is tried first, and the device arguments are built only when there is
    // none. If both fail, nothing is launched and the incoming result passes through unchanged.
    if (!pDlg->m_pUninstall->GetSavedUninstallParmsFromReg(csPath, csArgs) &&
        !pDlg->m_pInstall->BuildUninstallDeviceArgs(csPath, csArgs))
        return bResult;
    CString csCmdArgs = CString("-S -2") + csArgs;
    // The child's result replaces whatever nRetVal held before; the tests below read the child's
    // bits from it.
    sp->nRetVal = SpawnAnotherYOR(csPath.GetString(), csCmdArgs.GetString(), TRUE);
    sp->dwHWRetVal = pDlg->m_pInstall->ReadRegHWRetVal();
    if (sp->nRetVal & RETVAL_SPAWNAPP_SUCCESS)
        sp->dwSetupConfig &= ~INSTALL_RUN;
    // The restart request is taken over even when the child did not report success, since it
    // stands in a bit of its own.
    if (sp->nRetVal & RETVAL_REBOOT_REQUIRED)
        sp->dwSetupConfig |= REBOOT_REQUIRED;
    return (sp->nRetVal & RETVAL_SPAWNAPP_SUCCESS) ? TRUE : FALSE;
}

// The first matching mode wins, so the order of the tests matters: self-extraction comes before
// the ini file, that before the install path, and the pre-install modes come only after these.
// Whichever branch ran, the sync monitor and the update log are handled at the end.
BOOL RunInstallStep(CStatusDlg0* pDlg, BOOL bResult, CLogScope& _log)
{
    SETUP_PARMS* sp = pDlg->m_pSetupParms;
    IInstallEngine* pInstall = pDlg->m_pInstall;
    _log.Detail("pcStatusDlg0->m_pSetupParms->dwMode & INSTALL_MODE");
    if (sp->dwMode & INSTALL_SELF_EXTRACT_MODE) {
        _log.Detail("pcStatusDlg0->m_pSetupParms->dwMode & INSTALL_SELF_EXTRACT_MODE");
        SetupProgress(sp, PROGBAR_STAGE_EXTRACTING);
        bResult = pInstall->InstallExtractInstall();
        // The completion review runs only after a successful install and may still turn the result
        // into a failure.
        if (bResult == TRUE)
            bResult = pInstall->ReviewInstallCompletionStatus();
        if (!bResult)
            FailWhenNoBitSet(sp);
    } else if (sp->dwMode & INSTALL_INI_FILE_MODE) {
        _log.Detail("pcStatusDlg0->m_pSetupParms->dwMode & INSTALL_INI_FILE_MODE");
        SetupProgress(sp, PROGBAR_STAGE_INSTALLING);
        // Declining the agreement fails the step but leaves nRetVal as it was; no failure bit is
        // added here.
        bResult = pDlg->DisplayEULADialog() ? pInstall->InstallApp(sp) : FALSE;
    } else if (sp->dwMode & INSTALL_INSTALL_PATH_MODE) {
        _log.Detail("pcStatusDlg->m_pSetupParms->dwMode & INSTALL_INSTALL_PATH_MODE");
        SetupProgress(sp, PROGBAR_STAGE_INSTALLING);
        bResult = pInstall->InstallViaOSFolderSetup(sp);
        if (bResult == TRUE)
            bResult = pInstall->ReviewInstallCompletionStatus();
        if (!bResult)
            FailWhenNoBitSet(sp);
    } else if (sp->ePreInstallMode == PREINSTALL_NORMAL || sp->ePreInstallMode == PREINSTALL_NORMAL_CONTINUED) {
        SetupProgress(sp, PROGBAR_STAGE_INSTALLING);
        bResult = pInstall->InstallNormalPreInstall(sp);
    } else if (sp->ePreInstallMode == PREINSTALL_FORCED_CONTINUED ||
               sp->ePreInstallMode == PREINSTALL_FORCED_POST_REGRUN) {
        SetupProgress(sp, PROGBAR_STAGE_INSTALLING);
        bResult = pInstall->InstallForcePreInstall(sp);
    } else {
        SetupProgress(sp, PROGBAR_STAGE_INSTALLING);
        // This mode goes straight on with the continued install and does not ask for the
        // agreement.
        if (sp->dwMode & FROM_URI_MODE) {
            pInstall->SetupInstallContinued(sp);
            bResult = pInstall->InstallUninstallRebootInstall(sp);
        } else if (pDlg->DisplayEULADialog()) {
            bResult = pInstall->Install(sp);
            if (bResult == TRUE) {
                // The package is saved for a later reinstall only after a successful install, and
                // not when this run is itself such a reinstall.
                if ((sp->dwSetupConfig & ENABLE_REINSTALL_UI) && !(sp->dwSetupConfig & REINSTALL))
                    pInstall->CopyToSavedInstallPath();
            } else {
                FailWhenNoBitSet(sp);
            }
        } else {
            bResult = FALSE;
        }
    }
    // Applies only if this run holds the root mutex and no co-installer is marked as running.
    if (sp->hRootMutex != NULL && !sp->bCoInstRunning)
        CFileUtils().MonitorAppSync(FALSE);
    WriteUpdateLogComplete();
    return bResult;
}

// The user chose to reinstall from an uninstall run: the saved package's installer as a child.
BOOL RunReinstall(CStatusDlg0* pDlg)
{
    SETUP_PARMS* sp = pDlg->m_pSetupParms;
    BOOL bResult = pDlg->m_pInstall->SetupInstallEnviroment(sp);
    CString csPath;
    // The path is looked up only once the environment is set up; the output path is used only when
    // the lookup succeeds.
    if (bResult == TRUE && pDlg->m_pUninstall->GetSavedInstallPathFromReg(csPath)) {
        CString csSetup = csPath + "\\Setup.exe";
        sp->nRetVal = SpawnAnotherYOR(csSetup.GetString(), "-S -CBREINST -REINSTALL", TRUE);
        sp->dwHWRetVal = pDlg->m_pInstall->ReadRegHWRetVal();
        if (sp->nRetVal & RETVAL_SPAWNAPP_SUCCESS)
            sp->dwSetupConfig &= ~INSTALL_RUN;
        bResult = pDlg->m_pInstall->ReviewInstallCompletionStatus();
        // Unlike the removal from an install run, the restart request counts here only if the
        // completion review succeeded.
        if (bResult == TRUE && (sp->nRetVal & RETVAL_REBOOT_REQUIRED))
            sp->dwSetupConfig |= REBOOT_REQUIRED;
    }
    return bResult;
}

} // namespace

UINT __cdecl CStatusDlgThread0(LPVOID pParam)
{
    CStatusDlg0* pDlg = static_cast<CStatusDlg0*>(pParam);
    SETUP_PARMS* sp = pDlg->m_pSetupParms;
    // Starts from the previous step's result, so a case that sets none of its own hands that one
    // on.
    BOOL bResult = pDlg->m_bStepResult;
    {
        // The inner block ends the log scope before the finished status is written; afterwards the
        // worker must not touch the shared block.
        LOG_SCOPE("CStatusDlgThread0 : m_dwState = %lu", static_cast<DWORD>(pDlg->m_dwState));
        switch (pDlg->m_dwState) {
        case STATE_COMPRESS:
            _log.Detail("STATE_COMPRESS");
            SetupProgress(sp, PROGBAR_STAGE_COMPRESSING);
            bResult = pDlg->m_pInstall->SelfExtractCreateMode(sp);
            if (!bResult)
                sp->nRetVal |= RETVAL_FAILURE;
            break;
        case STATE_EXTRACT:
            _log.Detail("STATE_EXTRACT");
            SetupProgress(sp, PROGBAR_STAGE_EXTRACTING);
            bResult = pDlg->m_pInstall->SelfExtractExtractMode(sp);
            if (!bResult)
                sp->nRetVal |= RETVAL_FAILURE;
            break;
        case STATE_INITIALIZING:
            _log.Detail("STATE_INITIALIZING");
            if (sp->dwMode & INSTALL_MODE) {
                _log.Detail("pcStatusDlg0->m_pSetupParms->dwMode & INSTALL_MODE");
                // A continued install does not set up its environment again; the step succeeds at
                // once.
                if (sp->dwMode & CONTINUED_INSTALL_MODE) {
                    bResult = TRUE;
                } else {
                    SetupProgress(sp, PROGBAR_STAGE_INIT_INSTALL);
                    bResult = pDlg->m_pInstall->SetupInstallEnviroment(sp);
                }
            } else {
                SetupProgress(sp, PROGBAR_STAGE_INIT_UNINSTALL);
                bResult = pDlg->m_pUninstall->SetupUninstallEnviroment(sp);
            }
            break;
        case STATE_REMOVE:
            _log.Detail("STATE_REMOVE");
            if (sp->dwMode & INSTALL_MODE) {
                bResult = RunRemoveFromInstall(pDlg, bResult);
            } else if (sp->dwSetupConfig & ALT_UNINSTALLER) {
                pDlg->m_pUninstall->UninstallAltUninstallerFile(sp);
            } else if (sp->dwMode & UNINSTALL_APP_MODE) {
                bResult = pDlg->m_pUninstall->UninstallApp(sp);
            } else {
                SetupProgress(sp, PROGBAR_STAGE_UNINSTALLING);
                pDlg->m_pUninstall->Uninstall(sp);
                // The step counts as done whatever happened to the single devices; the result page
                // reads their status through GetUninstallInfo.
                bResult = TRUE;
            }
            break;
        case STATE_INSTALL_UPGRADE_REINSTALL:
            _log.Detail("STATE_INSTALL_UPGRADE_REINSTALL");
            if (sp->dwMode & INSTALL_MODE)
                bResult = RunInstallStep(pDlg, bResult, _log);
            else
                bResult = RunReinstall(pDlg);
            break;
        default:
            break;
        }
        pDlg->m_bStepResult = bResult;
        _log.Exit("CStatusDlgThread0 : m_bStepResult = %d", bResult);
    }
    // The last write: from here on the dialog may read the results and end, taking this block.
    MemoryBarrier();
    pDlg->m_dwThreadStatus = THREAD_STATUS_FINISHED;
    return 1;
}

// Bits already set are kept, because the result page picks its message by them: a result holding
// RETVAL_NO_DEVICE stays as it is, while 0 becomes RETVAL_FAILURE.
void FailWhenNoBitSet(SETUP_PARMS* sp)
{
    if (sp->nRetVal == 0)
        sp->nRetVal = RETVAL_FAILURE;
}
