// The close-"Found New Hardware"-window thread and the balloon tips around it.
#include "install/workarounds/CInstallWA2.h"

#include "device/DeviceApiTable.h"
#include "foundation/core/SystemClock.h"
#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <cstring>

namespace {

// The wizard's title as this Windows words it: NEWDEV.DLL's string up to its first "-", read as
// data only, from the system folder.
void LoadPNPWindowTitle(char* pszTitle)
{
    // The fallback goes in first, so an early return still leaves a title to search for.
    lstrcpynA(pszTitle, PNP_WINDOW_TITLE_FALLBACK, MAX_PATH);
    CLibraryHandle hNewDev(LoadSystemLibraryAsData(DYNAMIC_API_LIBRARY_FILE[DYNAMIC_API_NEWDEV]));
    if (!hNewDev.IsValid())
        return;
    char szText[MAX_PATH] = {};
    if (LoadStringA(hNewDev.Get(), NEWDEV_PNP_WINDOW_TITLE_STRING, szText, MAX_PATH) <= 0)
        return;
    CString csTitle(szText);
    // A text such as "New Device - Start" becomes "New Device" after the cut and the trim.
    int nDash = csTitle.Find('-');
    if (nDash >= 0)
        csTitle = csTitle.Left(nDash);
    csTitle.Trim();
    // A text that starts with the dash comes out empty, and then the fallback stays.
    if (!csTitle.IsEmpty())
        lstrcpynA(pszTitle, csTitle.GetString(), MAX_PATH);
}

void BroadcastSettingChange()
{
    // The timeout counts for each top-level window in turn, so the whole broadcast can take longer
    // than that one value; a window known to hang is not waited for.
    DWORD_PTR dwResult = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG, SETTING_BROADCAST_TIMEOUT_MS,
                        &dwResult);
}

DWORD WINAPI ClosePNPWindowThread(LPVOID pvState)
{
    // The thread owns its reference: the state outlives an object whose stop gave up waiting.
    std::shared_ptr<CInstallWA2::THREAD_STATE> pState(
        std::move(*static_cast<std::shared_ptr<CInstallWA2::THREAD_STATE>*>(pvState)));
    // The heap object only carried the reference through the LPVOID. The thread frees it once it
    // runs; when CreateThread fails, the starter does so instead.
    delete static_cast<std::shared_ptr<CInstallWA2::THREAD_STATE>*>(pvState);
    while (pState->bRunThread) {
        HWND hWnd = FindWindowA(NULL, pState->szPNPWindowTitle);
        if (hWnd != NULL) {
            // A hung wizard must not hold the loop: the step stays bounded.
            DWORD_PTR dwResult = 0;
            SendMessageTimeoutA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, CLOSE_PNP_WINDOW_SEND_TIMEOUT_MS,
                                &dwResult);
            // Records that a close was sent, whatever the window did with it. No later start on
            // the same object clears it.
            pState->bPNPWindowClosed = TRUE;
        }
        // Waiting on the stop event instead of sleeping lets a stop cut the pause short.
        WaitForSingleObject(pState->hStopEvent.Get(), CLOSE_PNP_WINDOW_STEP_MS);
    }
    pState->bThreadDone = TRUE;
    return 1;
}

} // namespace

CInstallWA2::CInstallWA2()
    : m_pState(std::make_shared<THREAD_STATE>()), m_bBalloonTipsSaved(FALSE), m_bBalloonTipsExisted(FALSE),
      m_dwBalloonTipsType(0), m_abBalloonTips(), m_dwBalloonTipsSize(0)
{
}

CInstallWA2::~CInstallWA2()
{
    EndClosePNPWindowThreadIfRunning();
}

BOOL CInstallWA2::IsClosePNPWindowThreadRunning() const { return m_pState->bRunThread; }
BOOL CInstallWA2::WasPNPWindowClosed() const { return m_pState->bPNPWindowClosed; }
LPCSTR CInstallWA2::GetPNPWindowTitle() const { return m_pState->szPNPWindowTitle; }

void CInstallWA2::StartClosePNPWindowThread()
{
    LOG_SCOPE("CInstallWA2 :: StartClosePNPWindowThread");
    // The flag is cleared by EndClosePNPWindowThread, not by the thread, so while it is set a stop
    // is still owed and a second start would lose the first thread's handle.
    if (m_pState->bRunThread) {
        _log.Detail("the close-window thread runs already");
        return;
    }
    if (!m_pState->hStopEvent.IsValid())
        m_pState->hStopEvent.Reset(CreateEventA(NULL, TRUE, FALSE, NULL));
    // Nothing of the user's settings has been touched at this point, so there is nothing to undo.
    if (!m_pState->hStopEvent.IsValid()) {
        _log.Failure("CreateEvent : GetLastError() = %lu", GetLastError());
        return;
    }
    // The event is manual-reset and is kept for the next start. A signal left from an earlier stop
    // would make each wait return at once, and the loop would run without a pause.
    ResetEvent(m_pState->hStopEvent.Get());
    TurnBalloonTipsOff();
    // The title has to be complete before the thread starts, because the thread reads it without a
    // lock.
    LoadPNPWindowTitle(m_pState->szPNPWindowTitle);
    _log.Detail("m_szPNPWindowTitle = %s", m_pState->szPNPWindowTitle);

    m_pState->bThreadDone = FALSE;
    // Set before CreateThread, as a thread that ran first would see FALSE and end at once.
    m_pState->bRunThread = TRUE;
    auto* pThreadRef = new std::shared_ptr<THREAD_STATE>(m_pState);
    m_hThread.Reset(CreateThread(NULL, 0, ClosePNPWindowThread, pThreadRef, 0, NULL));
    if (!m_hThread.IsValid()) {
        _log.Failure("CreateThread : GetLastError() = %lu", GetLastError());
        delete pThreadRef;
        // A failed start takes back the flags and the balloon tips, so the object can be started
        // again.
        m_pState->bRunThread = FALSE;
        m_pState->bThreadDone = TRUE;
        RestoreBalloonTips();
    }
}

void CInstallWA2::EndClosePNPWindowThread()
{
    LOG_SCOPE("CInstallWA2 :: EndClosePNPWindowThread : m_bRunThread = %d", static_cast<BOOL>(m_pState->bRunThread));
    if (!m_pState->bRunThread)
        return;
    // The flag is cleared before the event is set; in the other order the woken thread could still
    // read TRUE and go another round.
    m_pState->bRunThread = FALSE;
    SetEvent(m_pState->hStopEvent.Get());
    // The second test covers a thread that finished its loop just as the wait ran out.
    if (WaitForSingleObject(m_hThread.Get(), CLOSE_PNP_WINDOW_STOP_LIMIT_MS) != WAIT_OBJECT_0 &&
        !m_pState->bThreadDone)
        _log.Failure("the close-window thread did not end within %lu ms; it is left to end by itself",
                     CLOSE_PNP_WINDOW_STOP_LIMIT_MS);
    // Closing the handle does not end the thread. One that is still running goes on with its own
    // reference to the state.
    m_hThread.Reset();
    RestoreBalloonTips();
    _log.Exit("CInstallWA2 :: EndClosePNPWindowThread : m_bPNPWindowClosed = %d",
              static_cast<BOOL>(m_pState->bPNPWindowClosed));
}

void CInstallWA2::EndClosePNPWindowThreadIfRunning()
{
    if (m_pState->bRunThread)
        EndClosePNPWindowThread();
}

void CInstallWA2::TurnBalloonTipsOff()
{
    CRegistryKey key(HKEY_CURRENT_USER, GetProgramOwnView());
    m_bBalloonTipsExisted = key.IsValueNamePresent(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE);
    m_dwBalloonTipsSize = sizeof m_abBalloonTips;
    if (m_bBalloonTipsExisted &&
        key.ReadValueEx(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE, &m_dwBalloonTipsType, m_abBalloonTips,
                        &m_dwBalloonTipsSize) == 0 &&
        key.ReadValueEx(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE, &m_dwBalloonTipsType, NULL,
                        &m_dwBalloonTipsSize) != 0) {
        // A user value this object cannot keep is left alone rather than lost.
        LOG_SCOPE("CInstallWA2 :: TurnBalloonTipsOff");
        _log.Failure("%s cannot be kept (%lu bytes); balloon tips stay as they are", ENABLE_BALLOON_TIPS_VALUE,
                     m_dwBalloonTipsSize);
        return;
    }
    // From here on RestoreBalloonTips has something to put back: the kept value, or the fact that
    // there was none.
    m_bBalloonTipsSaved = TRUE;
    DWORD dwOff = 0;
    key.CreateKey(EXPLORER_ADVANCED_KEY);
    key.WriteValue(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE, &dwOff, REG_DWORD, sizeof dwOff);
    ClockSleep(BALLOON_TIPS_SETTLE_MS);
    BroadcastSettingChange();
}

void CInstallWA2::RestoreBalloonTips()
{
    if (!m_bBalloonTipsSaved)
        return;
    // Cleared first, so that a second call does nothing and does not overwrite what the user has
    // set since.
    m_bBalloonTipsSaved = FALSE;
    CRegistryKey key(HKEY_CURRENT_USER, GetProgramOwnView());
    // An old value goes back with its own type and size, not as the DWORD written meanwhile. Where
    // there was none, the value is deleted.
    if (m_bBalloonTipsExisted)
        key.WriteValue(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE, m_abBalloonTips, m_dwBalloonTipsType,
                       m_dwBalloonTipsSize);
    else
        key.DeleteValue(EXPLORER_ADVANCED_KEY, ENABLE_BALLOON_TIPS_VALUE);
    ClockSleep(BALLOON_TIPS_SETTLE_MS);
    BroadcastSettingChange();
}
