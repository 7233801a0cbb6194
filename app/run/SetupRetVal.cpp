// The translation of the run's result word into the exit code.
#include "app/run/SetupRetVal.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

namespace {

// The values a root instance reports to an interactive or scripted caller besides the restart bit.
BOOL IsPlainRootResult(DWORD nRetVal)
{
    return nRetVal == RETVAL_SUCCESS || nRetVal == RETVAL_STOPPED || nRetVal == RETVAL_NOT_NEWER;
}

DWORD NormaliseRootRetVal(const SETUP_PARMS& sp, DWORD nRetVal)
{
    if (nRetVal & RETVAL_REBOOT_REQUIRED) {
        if (sp.dwSetupConfig & RETURN_SUCCESS_OR_FAILURE_ONLY) {
            // "Success or failure only" hides the restart, never a failure: no device, a refused
            // downgrade, leftover text or an application's own code are failures too.
            if (nRetVal & ~RETVAL_NON_FAILURE_BITS)
                return RETVAL_FAILURE;
            return (nRetVal & RETVAL_NOT_NEWER) ? RETVAL_NOT_NEWER : RETVAL_SUCCESS;
        }
        if (nRetVal & RETVAL_NOT_NEWER)
            return RETVAL_NOT_NEWER;
        return nRetVal;
    }
    if (sp.ePreInstallMode == PREINSTALL_NORMAL || sp.ePreInstallMode == PREINSTALL_FORCED)
        return RETVAL_SUCCESS;
    return IsPlainRootResult(nRetVal) ? nRetVal : RETVAL_FAILURE;
}

} // namespace

int ComputeSetupRetVal(SETUP_PARMS* pSetupParms, PFN_TRANSLATE_RETVAL pfnTranslateMUP)
{
    LOG_SCOPE("CSetupApp::SetupRetVal");
    SETUP_PARMS& sp = *pSetupParms;
    const BOOL bRoot = sp.hRootMutex != NULL;

    if (sp.dwSetupConfig & REBOOT_REQUIRED) {
        _log.Detail("m_SetupParms.nRetVal |= RETVAL_REBOOT_REQUIRED");
        sp.nRetVal |= RETVAL_REBOOT_REQUIRED;
    }
    if (sp.nRetVal & RETVAL_SPAWNAPP_SUCCESS) {
        _log.Detail("m_SetupParms.nRetVal &= ~RETVAL_SPAWNAPP_SUCCESS");
        sp.nRetVal &= ~RETVAL_SPAWNAPP_SUCCESS;
    }
    if (!bRoot && (sp.dwSetupConfig & SETUP_FOR_RUNONCE)) {
        _log.Detail("m_SetupParms.nRetVal |= RETVAL_SETUP_FOR_RUNONCE");
        sp.nRetVal |= RETVAL_SETUP_FOR_RUNONCE;
    } else if (bRoot && (sp.dwMode & MUP_MODE)) {
        if (pfnTranslateMUP != nullptr)
            sp.nRetVal = pfnTranslateMUP(sp.nRetVal);
        _log.Detail("m_SetupParms.nRetVal = CSetupMUP::TranslateRetVal(m_SetupParms.nRetVal)");
    }
    if (static_cast<int>(sp.nInstallAppResultCode) > 0) {
        _log.Detail("m_SetupParms.nInstallAppResultCode = %lX", sp.nInstallAppResultCode);
        // The application installer's code stands for the run, but a pending restart is not
        // hidden by it (update-package codes carry no such bit).
        const DWORD dwRestart = (sp.dwMode & MUP_MODE) ? 0 : (sp.nRetVal & RETVAL_REBOOT_REQUIRED);
        sp.nRetVal = sp.nInstallAppResultCode | dwRestart;
    }
    if (bRoot && !sp.bCoInstRunning && !(sp.dwMode & MUP_MODE)) {
        _log.Detail("m_SetupParms.nRetVal = %lX", sp.nRetVal);
        sp.nRetVal = NormaliseRootRetVal(sp, sp.nRetVal);
    }
    _log.Exit("CSetupApp::SetupRetVal : m_SetupParms.nRetVal = %lX", sp.nRetVal);
    return static_cast<int>(sp.nRetVal);
}
