// The wait before an INF directive's install: Windows may still be installing devices that an
// earlier install brought up, and an INF installed over them can fail.
#include "setupfile/engine/KINIFile.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

void KINIFile::WaitForPreviousInstallInfToComplete(CString csClassType)
{
    LOG_SCOPE("KINIFile::WaitForPreviousInstallInfToComplete : csClassType = %s", csClassType.GetString());
    CDynamicApi* pApi = GetDynamicApi();
    // Only "busy" starts the polling: a missing function (or any other answer) cannot tell when
    // the installs are done, and the hard wait alone follows.
    if (pApi->KCMP_WaitNoPendingInstallEvents(0) == WAIT_TIMEOUT) {
        _log.Line("Do Wait...");
        ClockSleep(PENDING_INSTALL_POLL_MS);
        BOOL bDone = FALSE;
        for (DWORD n = 0; n < PENDING_INSTALL_POLLS && !bDone; ++n) {
            if (pApi->KCMP_WaitNoPendingInstallEvents(0) == WAIT_OBJECT_0) {
                _log.Line("Completed : Normal");
                bDone = TRUE;
            } else {
                _log.Line("Still Waiting...");
                ClockSleep(PENDING_INSTALL_POLL_MS);
            }
        }
        if (!bDone) {
            _log.Line("Completed : Time out");
        }
    }
    const DWORD dwHardWaitTime = csClassType.CompareNoCase(INSTALL_INF_CLASS_MEDIA) == 0 ||
                                         csClassType.CompareNoCase(INSTALL_INF_CLASS_EXTENSION) == 0
                                     ? PENDING_INSTALL_HARD_WAIT_SHORT_MS
                                     : PENDING_INSTALL_HARD_WAIT_LONG_MS;
    _log.Line("WaitForPreviousInstallInfToComplete: bInstall = %d, csClassType = %s, dwHardWaitTime = %lu", 1,
              csClassType.GetString(), dwHardWaitTime);
    ClockSleep(dwHardWaitTime);
}
