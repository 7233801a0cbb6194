// The stepped wait for a started child process.
#include "foundation/launch/ChildWait.h"

#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"

void WaitForChild(CLogScope& log, HANDLE hProcess, ULONGLONG ullLimitMs)
{
    ULONGLONG ullCount = 0;
    for (;;) {
        DWORD dwWait = WaitForSingleObject(hProcess, SPAWNAPP_WAIT_STEP_MS);
        ullCount += SPAWNAPP_WAIT_STEP_MS;
        if (dwWait == WAIT_OBJECT_0) {
            log.Detail("Child process signalled success");
            return;
        }
        if (dwWait != WAIT_TIMEOUT) {
            // A wait that fails at once would otherwise spin until the limit.
            log.Failure("WaitForSingleObject failed : GetLastError() = %d", static_cast<int>(GetLastError()));
            return;
        }
        if (ullCount >= ullLimitMs) {
            log.Detail("Time Out - %d", static_cast<int>(ullCount));
            return;
        }
    }
}
