// The root re-enumeration with the wait for Plug and Play to settle.
#include "install/workarounds/CInstall2KWA5.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

namespace {

// Gives DoWA the signature of the engine call table. Each call builds its own object, so the
// unnamed first argument is not needed.
BOOL RootReenumerationWA(void*, BOOL bClosePNPWindow)
{
    CInstall2KWA5 wa;
    return wa.DoWA(bClosePNPWindow);
}

const YORDLL_ENGINE_CALLS g_engineCalls = {RootReenumerationWA, NULL};

} // namespace

const YORDLL_ENGINE_CALLS& GetInstall2KWA5EngineCalls() { return g_engineCalls; }

CInstall2KWA5::CInstall2KWA5() : m_pInstallWA2(new CInstallWA2) {}

CInstall2KWA5::~CInstall2KWA5()
{
    m_pInstallWA2->EndClosePNPWindowThreadIfRunning();
}

BOOL CInstall2KWA5::DoWA(BOOL bClosePNPWindow)
{
    LOG_SCOPE("CInstall2KWA5 :: DoWA : bClosePNPWindow = %d", bClosePNPWindow);
    // The thread has to be looking before the re-enumeration can bring up a wizard.
    if (bClosePNPWindow)
        m_pInstallWA2->StartClosePNPWindowThread();

    CDynamicApi* pApi = GetDynamicApi();
    BOOL bRetVal = FALSE;
    DEVINST dnRoot = 0;
    _log.Detail("KCM_Locate_DevInst (PRE)");
    // A NULL device ID stands for the root of the device tree, so the re-enumeration below covers
    // the whole tree.
    if (pApi->KCM_Locate_DevInst(&dnRoot, NULL, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        _log.Failure("KCM_Locate_DevInst (FAIL)");
    } else {
        _log.Detail("KCM_Locate_DevInst (POST)");
        _log.Detail("KCM_Reenumerate_DevInst (PRE)");
        if (pApi->KCM_Reenumerate_DevInst(dnRoot, 0) != CR_SUCCESS) {
            _log.Failure("KCM_Reenumerate_DevInst (FAIL)");
        } else {
            _log.Detail("KCM_Reenumerate_DevInst (POST)");
            bRetVal = TRUE;
        }
    }

    if (bClosePNPWindow) {
        // Device installs can go on after the re-enumeration call has returned, so the thread is
        // kept until Plug and Play settles.
        WaitForIdlePlugAndPlay();
        m_pInstallWA2->EndClosePNPWindowThread();
        // This replaces the result of the re-enumeration: with bClosePNPWindow set, TRUE means
        // that a wizard window was found and sent a close.
        bRetVal = m_pInstallWA2->WasPNPWindowClosed();
    }
    _log.Exit("CInstall2KWA5 :: DoWA : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CInstall2KWA5::WaitForIdlePlugAndPlay()
{
    LOG_SCOPE("CInstall2KWA5 :: WaitForIdlePlugAndPlay");
    CDynamicApi* pApi = GetDynamicApi();
    ClockSleep(INSTALL_2KWA5_STEP_MS);
    BOOL bIdleRun = FALSE;
    DWORD dwElapsedTime = 0;
    DWORD dwBusyTime = 0;
    for (;;) {
        ClockSleep(INSTALL_2KWA5_STEP_MS);
        // A timeout of 0 only asks for the present state; the pace of the loop comes from the
        // sleep.
        if (pApi->KCMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0) {
            _log.Detail("KCMP_WaitNoPendingInstallEvents(0) != WAIT_OBJECT_0");
            bIdleRun = FALSE;
            // Busy steps add up over the whole wait, and an idle spell between them does not reset
            // the sum.
            dwBusyTime += INSTALL_2KWA5_STEP_MS;
            if (dwBusyTime > INSTALL_2KWA5_BUSY_LIMIT_MS) {
                _log.Failure("Plug and Play stayed busy for %lu ms", dwBusyTime);
                return;
            }
        } else if (!bIdleRun) {
            _log.Detail("KCMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0");
            bIdleRun = TRUE;
            // The first idle check starts the run at 0 and later ones add a step each; a busy
            // check makes the run start over.
            dwElapsedTime = 0;
        } else {
            dwElapsedTime += INSTALL_2KWA5_STEP_MS;
            _log.Detail("KCMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0 : dwElapsedTime = %lu", dwElapsedTime);
            if (dwElapsedTime > INSTALL_2KWA5_IDLE_LIMIT_MS)
                return;
        }
    }
}
