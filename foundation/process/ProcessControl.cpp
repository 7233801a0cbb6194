// Asking an application to exit: by its window title, through the registry value it watches, or
// through the windows of its process; then waiting for it and terminating it when it stays.
#include "foundation/process/ProcessControl.h"

#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/SystemClock.h"

namespace {

// The message to send, and its wParam: uExitMsg 0 stands for the system close command.
void GetExitMessage(UINT uExitMsg, UINT& uMsg, WPARAM& wParam)
{
    uMsg = uExitMsg != 0 ? uExitMsg : WM_SYSCOMMAND;
    wParam = uExitMsg != 0 ? 0 : SC_CLOSE;
}

// Looks for the condition in EXIT_WAIT_STEP_MS steps while less than EXIT_WAIT_LIMIT_MS have
// passed; TRUE as soon as it holds. Logs the time waited.
template <typename Gone>
BOOL WaitUntilGone(CLogScope& log, Gone isGone)
{
    DWORD dwElapsed = 0;
    BOOL bGone = FALSE;
    for (;;) {
        if (isGone()) {
            bGone = TRUE;
            break;
        }
        ClockSleep(EXIT_WAIT_STEP_MS);
        dwElapsed += EXIT_WAIT_STEP_MS;
        if (dwElapsed >= EXIT_WAIT_LIMIT_MS)
            break;
    }
    log.Detail("Elapsed time = %lu", dwElapsed);
    return bGone;
}

BOOL CloseByWindowTitle(CLogScope& log, _CLOSE_APP_WINDOW_DATA* pData)
{
    HWND hWnd = FindWindowA(NULL, pData->csAppName);
    if (hWnd == NULL)
        return FALSE;
    log.Detail("Found FindWindowA handle");
    UINT uMsg;
    WPARAM wParam;
    GetExitMessage(pData->uExitMsg, uMsg, wParam);
    // Bounded: a window that never answers must not hold up the whole setup.
    DWORD_PTR dwResult = 0;
    if (!SendMessageTimeoutA(hWnd, uMsg, wParam, 0, SMTO_ABORTIFHUNG, EXIT_MSG_SEND_TIMEOUT_MS, &dwResult))
        log.Detail("SendMessageTimeout got no answer : GetLastError() = %lu", GetLastError());
    log.Detail("lResult = %d", static_cast<int>(dwResult));

    const CString csTitle = pData->csAppName;
    BOOL bRetVal = WaitUntilGone(log, [&] { return FindWindowA(NULL, csTitle) == NULL; });
    if (FindWindowA(NULL, csTitle) != NULL)
        KillThisGuy(csTitle);
    return bRetVal;
}

// Reads the monitor value; a missing or wrong-typed value counts as 0.
DWORD ReadMonitorValue(HKEY hKey, LPCSTR pszName, BOOL& bRead)
{
    DWORD dwValue = 0, dwType = 0, dwSize = sizeof dwValue;
    bRead = RegQueryValueExA(hKey, pszName, NULL, &dwType, reinterpret_cast<BYTE*>(&dwValue), &dwSize) ==
                ERROR_SUCCESS &&
            dwType == REG_DWORD && dwSize == sizeof dwValue;
    return bRead ? dwValue : 0;
}

BOOL WriteMonitorValue(HKEY hKey, LPCSTR pszName, DWORD dwValue)
{
    return RegSetValueExA(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                          sizeof dwValue) == ERROR_SUCCESS;
}

void CloseByMonitorValue(CLogScope& log, _CLOSE_APP_WINDOW_DATA* pData)
{
    CRegKeyHandle hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CLOSE_MONITOR_KEY, 0, KEY_ALL_ACCESS | GetSystemKeyView(),
                      hKey.Receive()) == ERROR_SUCCESS) {
        BOOL bRead = FALSE;
        DWORD dwValue = ReadMonitorValue(hKey.Get(), pData->csMonitorValueName, bRead);
        if (!bRead)
            log.Detail("Read Registry Monitor Close Value = %lx", dwValue);
        // A bit still set from an earlier request is cleared first, so that the watcher sees it
        // change.
        if (dwValue & pData->uExitMsg) {
            DWORD dwReset = dwValue & ~pData->uExitMsg;
            log.Detail("Reset Registry Monitor Close Value = %lx", dwReset);
            if (WriteMonitorValue(hKey.Get(), pData->csMonitorValueName, dwReset))
                ClockSleep(MONITOR_VALUE_SETTLE_MS);
        }
        DWORD dwSet = dwValue | pData->uExitMsg;
        log.Detail("Set Registry Monitor Close Value = %lx", dwSet);
        if (WriteMonitorValue(hKey.Get(), pData->csMonitorValueName, dwSet)) {
            log.Detail("Set Registry Monitor Close Success");
            ClockSleep(MONITOR_VALUE_SETTLE_MS);
        }
        hKey.Close();
    }
    DWORD dwProcessId = 0;
    if (FindProcessID(pData->csAppName, &dwProcessId))
        KillThisGuy(pData->csAppName);
}

void CloseByProcess(CLogScope& log, _CLOSE_APP_WINDOW_DATA* pData)
{
    DWORD dwProcessId = 0;
    if (!FindProcessID(pData->csAppName, &dwProcessId))
        return;
    SEND_EXIT_MSG_DATA data = {dwProcessId, pData->uExitMsg, FALSE};
    EnumWindows(SendExitMsgToAppCallBack, reinterpret_cast<LPARAM>(&data));
    ClockSleep(EXIT_WAIT_STEP_MS);
    WaitUntilGone(log, [&] {
        DWORD dwStillThere = 0;
        return !FindProcessID(pData->csAppName, &dwStillThere);
    });
    if (FindProcessID(pData->csAppName, &dwProcessId))
        KillThisGuy(pData->csAppName);
}

} // namespace

BOOL SendExitMsgToApp(_CLOSE_APP_WINDOW_DATA* pCloseAppWindowData)
{
    LOG_SCOPE("SendExitMsgToApp");
    BOOL bRetVal = FALSE;
    if (pCloseAppWindowData != NULL) {
        _log.Detail("csAppName = %s, uExitMsg = %u, dwFlags = %lu", pCloseAppWindowData->csAppName.GetString(),
                    pCloseAppWindowData->uExitMsg, pCloseAppWindowData->dwFlags);
        switch (pCloseAppWindowData->dwFlags) {
        case CLOSE_APP_BY_WINDOW_TITLE: bRetVal = CloseByWindowTitle(_log, pCloseAppWindowData); break;
        case CLOSE_APP_BY_MONITOR_VALUE: CloseByMonitorValue(_log, pCloseAppWindowData); break;
        default: CloseByProcess(_log, pCloseAppWindowData); break;
        }
    }
    _log.Exit("SendExitMsgToApp : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CALLBACK SendExitMsgToAppCallBack(HWND hWnd, LPARAM lParam)
{
    SEND_EXIT_MSG_DATA* pSendExitMsgData = reinterpret_cast<SEND_EXIT_MSG_DATA*>(lParam);
    DWORD dwWindowProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwWindowProcessId);
    // Called for every top-level window of the desktop: only the process's own are logged.
    if (pSendExitMsgData == NULL || dwWindowProcessId != pSendExitMsgData->dwProcessId)
        return TRUE;
    LOG_SCOPE("SendExitMsgToAppCallBack : Found Process");
    UINT uMsg;
    WPARAM wParam;
    GetExitMessage(pSendExitMsgData->uExitMsg, uMsg, wParam);
    pSendExitMsgData->bMessageSentSuccess = PostMessageA(hWnd, uMsg, wParam, 0);
    _log.Exit("SendExitMsgToAppCallBack : pSendExitMsgData->bMessageSentSuccess = %d",
              pSendExitMsgData->bMessageSentSuccess);
    return TRUE;
}
