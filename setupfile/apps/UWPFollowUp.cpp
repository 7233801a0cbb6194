// The follow-up of an application line that installed the UWP control-panel package: the support
// service completes the install through a registry hand-shake, the package's services must run,
// and the run's friendly name is recorded for the package's uninstall.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "setupfile/apps/QvYORSvc.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// The hand-shake in one registry view.
struct STATE_VIEW {
    REGSAM (*pfnView)();
    const char* pszSetLine;    // the read-back after the write
    const char* pszOkLine;     // the write's outcome
    const char* pszPollLine;   // a read while waiting for the answer
};
const STATE_VIEW kStateViews[] = {
    {Get32BitKeyView, "Get32 SvcState = %d", "Set32 SvcState = 2 (%d)", "Get32 SvcState = %d"},
    {GetSystemKeyView, "Set64 SvcState = %d", "Set64 SvcState = 2 (%d)", "Get64 SvcState = %d"},
};

// Writes the install request where the value exists (as a DWORD); the outcome of the last view
// that had it, FALSE when none had.
BOOL RequestInstall(CLogScope& log)
{
    BOOL bOk = FALSE;
    for (const STATE_VIEW& view : kStateViews) {
        CRegistryKey key(HKEY_LOCAL_MACHINE, view.pfnView());
        DWORD dwState = 0;
        if (!key.ReadDword(QVYOR_STATE_KEY, QVYOR_STATE_VALUE, dwState))
            continue;
        const DWORD dwRequest = QVYOR_STATE_INSTALL;
        const BOOL bWritten =
            key.WriteValue(QVYOR_STATE_KEY, QVYOR_STATE_VALUE, &dwRequest, REG_DWORD, sizeof dwRequest);
        dwState = 0;
        const BOOL bRead = key.ReadDword(QVYOR_STATE_KEY, QVYOR_STATE_VALUE, dwState);
        log.Line(view.pszSetLine, (int)dwState);
        bOk = bWritten && bRead && dwState == QVYOR_STATE_INSTALL;
        log.Line(view.pszOkLine, bOk);
    }
    return bOk;
}

// Polls both views until one of them holds the done state; TRUE when it came.
BOOL WaitForInstallDone(CLogScope& log)
{
    for (DWORD dwPoll = 1; dwPoll <= UWP_POLL_COUNT; ++dwPoll) {
        for (const STATE_VIEW& view : kStateViews) {
            DWORD dwState = 0;
            if (!CRegistryKey(HKEY_LOCAL_MACHINE, view.pfnView()).ReadDword(QVYOR_STATE_KEY, QVYOR_STATE_VALUE, dwState))
                continue;
            log.Line(view.pszPollLine, (int)dwState);
            if (dwState == QVYOR_STATE_DONE)
                return TRUE;
        }
        if (dwPoll == UWP_POLL_COUNT) {
            log.Line("dwUWPCheck(1) = %d", (int)dwPoll);
            break;
        }
        ClockSleep(UWP_POLL_MS);
    }
    return FALSE;
}

// Polls until both package services run (a service once seen running stays counted); the number
// of them seen running.
int WaitForPackageServices(CLogScope& log, int nRound)
{
    CService service;
    BOOL bGotQvAudioSvc = FALSE;
    BOOL bGotZuVedeVar = FALSE;
    for (DWORD dwPoll = 1; dwPoll <= UWP_POLL_COUNT; ++dwPoll) {
        bGotQvAudioSvc = bGotQvAudioSvc || service.IsServiceRunning(QVYOR_AUDIO_SERVICE);
        bGotZuVedeVar = bGotZuVedeVar || service.IsServiceRunning(QVYOR_ZUVEDEVAR_SERVICE);
        if (bGotQvAudioSvc && bGotZuVedeVar) {
            log.Line("bGotQvAudioSvc/bGotZuVedeVar");
            return 2;
        }
        if (dwPoll == UWP_POLL_COUNT) {
            log.Line("dwUWPCheck(%d) = %d", nRound, (int)dwPoll);
            break;
        }
        ClockSleep(UWP_POLL_MS);
    }
    return (bGotQvAudioSvc ? 1 : 0) + (bGotZuVedeVar ? 1 : 0);
}

} // namespace

void KINIFile::RunUWPInstallFollowUp()
{
    LOG_SCOPE("KINIFile::RunUWPInstallFollowUp");
    CService service;
    ClockSleep(UWP_FIRST_WAIT_MS);
    if (!service.IsServiceRunning(QVYOR_SERVICE)) {
        service.StartAService(QVYOR_SERVICE);
        ClockSleep(UWP_AFTER_START_MS);
    }
    if (service.IsServiceRunning(QVYOR_SERVICE)) {
        BOOL bDone = FALSE;
        if (RequestInstall(_log)) {
            _log.Line("UWP Install using REG=2");
            ClockSleep(UWP_POLL_MS);
            bDone = WaitForInstallDone(_log);
        }
        if (!bDone) {
            _log.Line("UWP Install using QvInstall");
            CINIFile::QvInstallUWP();
        }
        if (WaitForPackageServices(_log, 2) == 0) {
            _log.Line("UWP Install using Disable/Enable");
            service.StopAService(QVYOR_SERVICE, FALSE);
            ClockSleep(UWP_POLL_MS);
            service.StartAService(QVYOR_SERVICE);
            ClockSleep(UWP_POLL_MS);
            WaitForPackageServices(_log, 3);
        }
    } else {
        _log.Failure("%s does not run: the package install is not followed up", QVYOR_SERVICE);
    }
    const CString csFriendlyName = m_pSetupParms != NULL ? m_pSetupParms->csFriendlyName : CString();
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    key.SetBaseKey(UWP_FRIENDLY_NAME_KEY, HKEY_LOCAL_MACHINE, TRUE);
    if (!key.WriteString(UWP_FRIENDLY_NAME_VALUE, csFriendlyName))
        _log.Failure("%s could not be written", UWP_FRIENDLY_NAME_VALUE);
}
