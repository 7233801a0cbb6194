// The silent run: the engine steps of the run mode, one after the other on the calling thread,
// with no window and no agreement.
#include "app/dialogs/StatusDlg.h"

#include "app/updatepackage/SetupMUP.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"

namespace {

// Carries out a run without a window. CStatusDlg::RunSilent tests the bits of dwMode in a fixed
// order and calls the matching engine steps on the calling thread. It returns nothing: the outcome
// is left in nRetVal of the SETUP_PARMS that the engines receive too. For a plain install,
// RunSilentInstallStep picks one install path, and its first matching test wins, so the mode bits
// go before ePreInstallMode. It relies on SetupInstallEnviroment having succeeded.
BOOL RunSilentInstallStep(SETUP_PARMS* sp, IInstallEngine* pInstall)
{
    if (sp->dwMode & INSTALL_INI_FILE_MODE)
        return pInstall->InstallApp(sp);
    // The completion review runs only after the folder setup reported success; otherwise the step
    // is FALSE at once.
    if (sp->dwMode & INSTALL_INSTALL_PATH_MODE)
        return pInstall->InstallViaOSFolderSetup(sp) ? pInstall->ReviewInstallCompletionStatus() : FALSE;
    if (sp->ePreInstallMode == PREINSTALL_NORMAL || sp->ePreInstallMode == PREINSTALL_NORMAL_CONTINUED)
        return pInstall->InstallNormalPreInstall(sp);
    if (sp->ePreInstallMode == PREINSTALL_FORCED_CONTINUED || sp->ePreInstallMode == PREINSTALL_FORCED_POST_REGRUN) {
        pInstall->SetupInstallForcePreInstall(sp);
        return pInstall->InstallForcePreInstall(sp);
    }
    return pInstall->Install(sp);
}

} // namespace

// The first mode bit that matches decides the run, because each branch before the last returns. A
// dwMode with both PREINSTALL_MODE and INSTALL_MODE, for example, only installs the preinstall
// drivers.
void CStatusDlg::RunSilent()
{
    SETUP_PARMS* sp = m_pSetupParms;
    IInstallEngine* pInstall = m_pInstall;
    LOG_SCOPE("CStatusDlg::RunSilent : dwMode = %lX", sp->dwMode);
    if (sp->dwMode & COMPRESS_MODE) {
        if (!pInstall->SelfExtractCreateMode(sp))
            sp->nRetVal |= RETVAL_FAILURE;
        return;
    }
    if (sp->dwMode & INSTALL_SELF_EXTRACT_MODE) {
        // A failed extraction leaves nothing to install; an extract-only run ends with the files.
        if (!pInstall->SelfExtractExtractMode(sp)) {
            sp->nRetVal |= RETVAL_FAILURE;
            return;
        }
        if (sp->dwSetupConfig & (EXTRACT_ONLY | MUP_EXTRACT))
            return;
        // The extraction has ended by now, so the progress data is set to the installing stage
        // before the engine starts on the extracted files.
        sp->m_ProgBarData.Setup(PROGBAR_STAGE_INSTALLING, PROGBAR_MAX, 0, sp, TRUE);
        pInstall->SetupInstallEnviroment(sp);
        if (pInstall->InstallExtractInstall())
            pInstall->ReviewInstallCompletionStatus();
        else
            FailWhenNoBitSet(sp);
        return;
    }
    if (sp->dwMode & INSTALL_32_ON_64_MODE) {
        if (!pInstall->InstallContinued32BitOn64BitMode())
            FailWhenNoBitSet(sp);
        return;
    }
    if (sp->dwMode & PREINSTALL_MODE) {
        if (!pInstall->InstallPreInstallDrivers(sp))
            FailWhenNoBitSet(sp);
        return;
    }
    if (sp->dwMode & INSTALL_MODE) {
        sp->m_ProgBarData.Setup(PROGBAR_STAGE_INSTALLING, PROGBAR_MAX, 0, sp, FALSE);
        // The result is kept rather than tested at once, because dwAppInstallState is looked at
        // first: state 1 ends the run as stopped whether or not the environment was set up.
        BOOL bEnvironment = pInstall->SetupInstallEnviroment(sp);
        if (sp->dwAppInstallState == 1) {
            sp->nRetVal = RETVAL_STOPPED;
        } else if (!bEnvironment) {
            // Without an environment the run can still succeed by installing the preinstall
            // drivers. That result is assigned, not or-ed, so it replaces failure bits set
            // earlier. Without this option nRetVal stays as the engine left it.
            if (sp->dwSetupConfig3 & PREINSTALL_IF_NO_DEVICE)
                sp->nRetVal = pInstall->InstallPreInstallDrivers(sp) ? RETVAL_SUCCESS : RETVAL_FAILURE;
        } else {
            BOOL bResult = RunSilentInstallStep(sp, pInstall);
            if (bResult) {
                pInstall->DoGyorDeferInstallApp();
                // INSTALL_INI_FILE_MODE alone does not prevent the copy; together with SILENT_MODE
                // it does.
                if ((sp->dwSetupConfig & ENABLE_REINSTALL_UI) && !(sp->dwSetupConfig & REINSTALL) &&
                    !((sp->dwMode & INSTALL_INI_FILE_MODE) && (sp->dwMode & SILENT_MODE)) &&
                    !(sp->dwMode & INSTALL_INSTALL_PATH_MODE) && sp->dwHWRetVal != 1603)
                    pInstall->CopyToSavedInstallPath();
            } else {
                FailWhenNoBitSet(sp);
            }
            // Written after a failed install step as well as a successful one, but not for a
            // stopped run or a missing environment.
            if (IsUpdateLoggingEnabled())
                GetUpdateLogger()->Write(MUP_LOG_COMPLETE);
        }
        if (sp->hRootMutex != NULL && !sp->bCoInstRunning)
            CFileUtils().MonitorAppSync(FALSE);
        return;
    }
    if (sp->dwMode & UNINSTALL_MODE) {
        // The three ways to uninstall exclude each other, and ALT_UNINSTALLER is tested before
        // UNINSTALL_APP_MODE.
        if (m_pUninstall->SetupUninstallEnviroment(sp)) {
            if (sp->dwSetupConfig & ALT_UNINSTALLER) {
                m_pUninstall->UninstallAltUninstallerFile(sp);
            } else if (sp->dwMode & UNINSTALL_APP_MODE) {
                m_pUninstall->UninstallApp(sp);
            } else {
                sp->m_ProgBarData.Setup(PROGBAR_STAGE_UNINSTALLING, PROGBAR_MAX, 0, sp, FALSE);
                m_pUninstall->Uninstall(sp);
            }
        }
    }
}
