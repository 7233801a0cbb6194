// Restart decision, hand-over between instances, forced restart and continuation after it.
#include "app/restart/RebootControl.h"

#include "app/restart/RestartApi.h"
#include "device/AbortRequest.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"

// Settles, late in a run, whether Windows must restart and which instance sees to it.
// SetupForReboot folds the command line's bits, a need left in the registry and the user's choice
// into REBOOT_REQUIRED in the shared SETUP_PARMS, and into the two public flags. SETUP_PARMS is
// kept as a bare pointer and must outlive this object. SetProgramPath has to be called before a
// RunOnce entry is written, since the constructor sets no path.
CRebootControl::CRebootControl(SETUP_PARMS* pSetupParms)
    : m_bRebootNeeded(FALSE), m_bForceReboot(FALSE), m_pSetupParms(pSetupParms),
      m_csHandOverKey(ABORT_REQUEST_KEY), m_csRunOnceKey(REGKEY_RUNONCE_KEY), m_pfnIsLastInstance(IsOnlyInstanceOfProgram)
{
}

BOOL CRebootControl::IsLastYORRunning()
{
    LOG_SCOPE("CSetupApp::IsLastYORRunning");
    BOOL bRetVal = m_pfnIsLastInstance();
    _log.Exit("CSetupApp::IsLastYOR: IsLastYORRunning=%d", bRetVal);
    return bRetVal;
}

// Returns at once in an instance without the root mutex. The root checks up to seven times with
// six sleeps of 500 ms between: after 3000 ms the next step makes dwWaited 3500, which ends the
// loop. Running out of time is no error, and the caller is not told of it.
void CRebootControl::WaitForLastYORInstance()
{
    LOG_SCOPE("CSetupApp::WaitForLastYORInstance");
    if (!IsRoot())
        return;
    DWORD dwWaited = 0;
    while (!IsLastYORRunning()) {
        dwWaited += LAST_INSTANCE_WAIT_STEP_MS;
        if (dwWaited > LAST_INSTANCE_WAIT_LIMIT_MS)
            break;
        ClockSleep(LAST_INSTANCE_WAIT_STEP_MS);
        _log.Detail("Waiting IsLastYORRunning : %lu", dwWaited);
    }
}

void CRebootControl::CollectHandedOverReboot()
{
    SETUP_PARMS& sp = *m_pSetupParms;
    const BOOL bSelfDeleteCopy = (sp.dwMode & SELF_DELETE_COPY_MODE) != 0;
    // The self-deleting copy may collect without holding the root mutex, unless InstallShield
    // called the run.
    if (!IsRoot() && !(bSelfDeleteCopy && !(sp.dwSetupConfig & CALLED_BY_INSTALLSHIELD)))
        return;
    LOG_SCOPE("CSetupApp::CollectHandedOverReboot");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRebootHandOverView());
    char szValue[REBOOT_VALUE_BUFFER_SIZE] = {};
    DWORD dwSize = sizeof(szValue);
    // The mere presence of the value counts; its text is not looked at.
    if (key.ReadValue(m_csHandOverKey, REBOOT_HANDOVER_VALUE, szValue, &dwSize) == 0)
        return;
    sp.dwSetupConfig |= REBOOT_REQUIRED;
    _log.Detail("RQI based reboot");
    // Only our own value goes: the key also carries a controlling process's pending "ABORT".
    if (!key.DeleteValue(m_csHandOverKey, REBOOT_HANDOVER_VALUE))
        _log.Failure("REBOOT could not be deleted under %s", m_csHandOverKey.GetString());
}

// Called only while REBOOT_REQUIRED is set. The self-deleting copy takes the restart on itself if
// it is the last instance, another root if it is not silent or has CFG_ESRP; under a co-installer
// neither does.
void CRebootControl::DecideWhoRestarts()
{
    SETUP_PARMS& sp = *m_pSetupParms;
    const BOOL bSelfDeleteCopy = (sp.dwMode & SELF_DELETE_COPY_MODE) != 0;
    const BOOL bUnderCoInstaller = (sp.dwSetupConfig & (FROM_RQI | FROM_COINST_UNINST)) || sp.bCoInstRunning;
    if (!bUnderCoInstaller && ((sp.dwSetupConfig & ROOT_INSTANCE) || bSelfDeleteCopy)) {
        if (bSelfDeleteCopy) {
            if (IsLastYORRunning())
                m_bRebootNeeded = TRUE;
        } else if (!(sp.dwMode & SILENT_MODE) || (sp.dwSetupConfig & CFG_ESRP)) {
            m_bRebootNeeded = TRUE;
        }
    }
    // Covers everyone who did not take the restart, a silent root without CFG_ESRP included. In
    // FROM_URI_MODE the flag is already TRUE on entry, so nothing is handed over.
    if (!m_bRebootNeeded) {
        LOG_SCOPE("CSetupApp::HandOverReboot");
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetRebootHandOverView());
        key.CreateKey(m_csHandOverKey);
        if (!key.WriteValue(m_csHandOverKey, REBOOT_HANDOVER_VALUE, REBOOT_VALUE_TEXT, REG_SZ, 1))
            _log.Failure("REBOOT could not be written under %s", m_csHandOverKey.GetString());
    }
}

void CRebootControl::SetupForReboot()
{
    SETUP_PARMS& sp = *m_pSetupParms;
    LOG_SCOPE("CSetupApp::SetupForReboot : bDoReboot = %d", (sp.dwSetupConfig & REBOOT_REQUIRED) ? 1 : 0);

    if (sp.dwMode & FROM_URI_MODE) {
        sp.dwSetupConfig |= REBOOT_REQUIRED;
        m_bRebootNeeded = TRUE;
    }
    if (sp.dwSetupConfig & SETUP_FOR_RUNONCE)
        SetRunOnceContinue();
    // Must precede the test of REBOOT_REQUIRED below, or a need that another instance handed over
    // would be missed.
    CollectHandedOverReboot();
    if (IsRoot() && (sp.dwMode & INSTALL_MODE) && (sp.dwSetupConfig & CFG_FR))
        sp.dwSetupConfig |= REBOOT_REQUIRED;

    if (sp.dwSetupConfig & REBOOT_REQUIRED) {
        // An InstallShield caller learns of the need twice, from the registry value and from the
        // bit in nRetVal; REBOOT_REQUIRED is then cleared so that this run does not act on it as
        // well.
        if (sp.dwSetupConfig & CALLED_BY_INSTALLSHIELD) {
            _log.Detail("Save reboot infor for IS : %s", sp.szParmsRegKey);
            CRegistryKey key(HKEY_LOCAL_MACHINE, GetParmsResultView());
            key.CreateKey(sp.szParmsRegKey);
            if (!key.WriteValue(sp.szParmsRegKey, IS_REBOOT_VALUE, REBOOT_VALUE_TEXT, REG_SZ, 1))
                _log.Failure("%s could not be written under %s", IS_REBOOT_VALUE, sp.szParmsRegKey);
            sp.nRetVal |= RETVAL_REBOOT_REQUIRED;
            sp.dwSetupConfig &= ~REBOOT_REQUIRED;
        } else if (sp.dwMode & NO_REBOOT) {
            sp.dwSetupConfig &= ~REBOOT_REQUIRED;
        } else {
            DecideWhoRestarts();
        }
    }
    // Does not depend on REBOOT_REQUIRED: an accepted choice forces the restart even if a branch
    // above cleared that bit.
    if ((sp.dwSetupConfig & UNINSTALL_REBOOT_INSTALL) && sp.dwRebootChoice == REBOOT_CHOICE_ACCEPTED)
        m_bForceReboot = TRUE;
    // Comes last so that a cancelled restart overrides whatever was decided above.
    if (sp.dwRebootChoice == REBOOT_CHOICE_CANCELLED) {
        sp.dwSetupConfig &= ~REBOOT_REQUIRED;
        m_bRebootNeeded = FALSE;
    }
    _log.Exit("CSetupApp::SetupForReboot : bDoReboot = %d", (sp.dwSetupConfig & REBOOT_REQUIRED) ? 1 : 0);
}

void CRebootControl::SetRunOnceContinue()
{
    LOG_SCOPE("CSetupApp::SetRunOnceContinue");
    // Quoted: Windows would otherwise start the first word of a path with blanks.
    CString csCommand = "\"" + m_csProgramPath + "\"";
    CString csArgs = m_pSetupParms->csCmdLine;
    csArgs.Trim();
    if (!csArgs.IsEmpty())
        csCommand += " " + csArgs;
    // Quotes and the blank count too: a path of 100 characters leaves room for 156 of arguments (2
    // + 100 + 1 + 156 = 259). A longer command is dropped whole, as a shortened one would start
    // the program with wrong arguments.
    if (csCommand.GetLength() > RUNONCE_COMMAND_MAX) {
        _log.Failure("the continuation command is longer than %d characters; no RunOnce entry", RUNONCE_COMMAND_MAX);
        return;
    }
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    key.CreateKey(m_csRunOnceKey);
    if (!key.WriteValue(m_csRunOnceKey, RUNONCE_CONTINUE_VALUE, csCommand.GetString(), REG_SZ,
                        static_cast<DWORD>(csCommand.GetLength())))
        _log.Failure("%s could not be written", RUNONCE_CONTINUE_VALUE);
    _log.Detail("%s = %s", RUNONCE_CONTINUE_VALUE, csCommand.GetString());
}

// Does not consult m_bForceReboot or m_bRebootNeeded; that is up to the caller. The privilege must
// be enabled first, because ExitWindowsEx refuses a restart without it. TRUE means only that the
// shutdown has begun, so code after the call may still run.
BOOL CRebootControl::RebootSystem()
{
    LOG_SCOPE("CSetupApp::RebootSystem");
    const RESTART_API_TABLE& api = GetRestartApi();
    BOOL bRetVal = FALSE;
    if (api.pfnEnableShutdownPrivilege())
        bRetVal = api.pfnExitWindowsEx(REBOOT_EXIT_FLAGS, REBOOT_REASON);
    else
        _log.Failure("SeShutdownPrivilege could not be enabled");
    _log.Exit("CSetupApp::RebootSystem : bRetVal = %d", bRetVal);
    return bRetVal;
}

// A count of 0 also gives FALSE, just as a second instance does, and then the root waits its full
// time.
BOOL IsOnlyInstanceOfProgram()
{
    return CFileUtils().NumberOfYORInstancesRunning() == 1;
}
