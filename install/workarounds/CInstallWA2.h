// CInstallWA2: while the program installs drivers itself, Windows may open its "Found New Hardware"
// wizard for the same devices; a thread closes that window as soon as it shows, and the tray's
// balloon tips stay off meanwhile. A base of the engine, a member of the HD Audio bus update and of
// the root re-enumeration workaround.
//
// The thread works on a state of its own that it shares with the object, so that a thread that
// does not end within the stop's bound never reaches a destroyed object.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <windows.h>

#include <atomic>
#include <memory>

// The title used when NEWDEV.DLL lacks its string.
#define PNP_WINDOW_TITLE_FALLBACK "Found New Hardware Wizard"
// NEWDEV.DLL's string of the wizard's title ("Found New Hardware Wizard - ...").
constexpr UINT NEWDEV_PNP_WINDOW_TITLE_STRING = 2040;
// The thread looks for the window this often.
constexpr DWORD CLOSE_PNP_WINDOW_STEP_MS = 50;
// The close command to a wizard window is given this long.
constexpr UINT CLOSE_PNP_WINDOW_SEND_TIMEOUT_MS = 1000;
// The stop waits this long for the thread, then gives up with a log line.
constexpr DWORD CLOSE_PNP_WINDOW_STOP_LIMIT_MS = 5000;
// Windows reads the balloon-tip setting again when told; the change settles first.
constexpr DWORD BALLOON_TIPS_SETTLE_MS = 100;
constexpr UINT SETTING_BROADCAST_TIMEOUT_MS = 1000;
#define EXPLORER_ADVANCED_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"
#define ENABLE_BALLOON_TIPS_VALUE "EnableBalloonTips"

class CInstallWA2 {
public:
    CInstallWA2();
    // Stops a thread that is still running.
    ~CInstallWA2();
    CInstallWA2(const CInstallWA2&) = delete;
    CInstallWA2& operator=(const CInstallWA2&) = delete;

    // Turns balloon tips off and starts the thread; a second start while it runs does nothing.
    void StartClosePNPWindowThread();
    // Stops the thread (waiting at most CLOSE_PNP_WINDOW_STOP_LIMIT_MS) and gives the balloon-tip
    // value back its earlier state; nothing when the thread is not running.
    void EndClosePNPWindowThread();
    void EndClosePNPWindowThreadIfRunning();

    // While the thread is to run.
    BOOL IsClosePNPWindowThreadRunning() const;
    // The thread closed at least one wizard window since this object was made.
    BOOL WasPNPWindowClosed() const;
    // The title the thread looks for (empty before the first start).
    LPCSTR GetPNPWindowTitle() const;

    struct THREAD_STATE {
        std::atomic<BOOL> bRunThread{FALSE};
        std::atomic<BOOL> bThreadDone{TRUE};
        std::atomic<BOOL> bPNPWindowClosed{FALSE};
        char szPNPWindowTitle[MAX_PATH] = {};
        // Set by the stop, so that the thread leaves its step's wait at once.
        CKernelHandle hStopEvent;
    };

private:
    void TurnBalloonTipsOff();
    void RestoreBalloonTips();

    std::shared_ptr<THREAD_STATE> m_pState;
    CKernelHandle m_hThread;
    // The balloon-tip value as it was before the start: absent, or its type and data.
    BOOL m_bBalloonTipsSaved;
    BOOL m_bBalloonTipsExisted;
    DWORD m_dwBalloonTipsType;
    BYTE m_abBalloonTips[64];
    DWORD m_dwBalloonTipsSize;
};
