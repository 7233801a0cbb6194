// CInstall2KWA5: re-enumerates the device tree from its root and waits, with the "Found New
// Hardware" wizard kept closed, until Plug and Play has been idle for a while or has stayed busy
// too long. Used as a local object; the helper library's hardware test reaches it through the
// table below.
#pragma once

#include "device/CYORDLL.h"
#include "install/workarounds/CInstallWA2.h"

#include <windows.h>

#include <memory>

// The poll's step, and the first wait before it.
constexpr DWORD INSTALL_2KWA5_STEP_MS = 1000;
// Polling ends when an idle run passes this (the fifth idle answer in a row) ...
constexpr DWORD INSTALL_2KWA5_IDLE_LIMIT_MS = 3000;
// ... or when the busy answers of the call together pass this (the seventh).
constexpr DWORD INSTALL_2KWA5_BUSY_LIMIT_MS = 6000;

class CInstall2KWA5 {
public:
    CInstall2KWA5();
    ~CInstall2KWA5();
    CInstall2KWA5(const CInstall2KWA5&) = delete;
    CInstall2KWA5& operator=(const CInstall2KWA5&) = delete;

    // Without bClosePNPWindow: TRUE when the root was re-enumerated, no wait. With it: TRUE only
    // when a wizard window was closed during the wait.
    BOOL DoWA(BOOL bClosePNPWindow);

private:
    void WaitForIdlePlugAndPlay();

    std::unique_ptr<CInstallWA2> m_pInstallWA2;
};

// The helper library's engine calls, answered by a CInstall2KWA5 of each call.
const YORDLL_ENGINE_CALLS& GetInstall2KWA5EngineCalls();
