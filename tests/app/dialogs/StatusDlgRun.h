// A progress dialog shown on a thread of its own over stand-in engines, its timer driven by the
// test: real ticks are ignored and each Tick() is one tick, so page changes are deterministic.
#pragma once

#include "app/dialogs/StatusDlg.h"
#include "app/engines/SetupEngines.h"
#include "testbed/SharedStateLock.h"
#include "testbed/StandInEngines.h"
#include "testbed/WindowShots.h"

#include <memory>
#include <string>

namespace statusdlg {

const UINT_PTR kManualTick = 0x7E2D;

class ManualTickDlg : public CStatusDlg {
public:
    using CStatusDlg::CStatusDlg;
    void OnTimer(UINT_PTR nIDEvent) override
    {
        if (nIDEvent == kManualTick)
            CStatusDlg::OnTimer(nIDEvent);
    }
};

class DialogRun {
public:
    DialogRun()
    {
        sp.hResInstance = GetModuleHandleA(NULL);
        sp.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        sp.dwMode = INSTALL_MODE;
        SetInstallEngine(&install);
        SetUninstallEngine(&uninstall);
    }
    ~DialogRun()
    {
        install.Release();
        uninstall.Release();
        if (m_hThread != NULL) {
            // A dialog a failed test left open: end it the way a person would, step by step.
            for (int i = 0; i < 200 && WaitForSingleObject(m_hThread, testbed::ScaledWait(50)) == WAIT_TIMEOUT; ++i) {
                if (Hwnd() != NULL) {
                    PostMessageW(Hwnd(), WM_TIMER, kManualTick, 0);
                    PostMessageW(Hwnd(), WM_COMMAND, IDCANCEL, 0);
                }
            }
            CloseHandle(m_hThread);
        }
        SetInstallEngine(nullptr);
        SetUninstallEngine(nullptr);
    }

    // Shows the dialog; TRUE once its window exists.
    bool Start()
    {
        dlg = std::make_unique<ManualTickDlg>(&sp, nullptr);
        m_hThread = CreateThread(NULL, 0, &DialogRun::Show, this, 0, &dialogThreadId);
        return testbed::WaitUntil([this] { return Hwnd() != NULL || Ended(); });
    }
    HWND Hwnd() const { return dlg ? dlg->m_hWnd : NULL; }
    bool Ended() const { return m_hThread != NULL && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }
    bool WaitEnded() { return testbed::WaitUntil([this] { return Ended(); }); }
    void Tick() { SendMessageW(Hwnd(), WM_TIMER, kManualTick, 0); }
    // Ticks until the page of that state shows with no worker running.
    bool TickUntil(DWORD dwState)
    {
        return testbed::WaitUntil([&] {
            if (Ended())
                return false;
            Tick();
            return dlg->m_dwState == dwState && dlg->m_dwThreadStatus == THREAD_STATUS_IDLE;
        });
    }
    // The button's click as the dialog receives it.
    void Click(int nID) { PostMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), (LPARAM)GetDlgItem(Hwnd(), nID)); }
    std::wstring Text(int nID) const { return testbed::ControlText(Hwnd(), nID); }
    bool Shown(int nID) const { return testbed::ControlShown(Hwnd(), nID); }
    void Shot(const std::string& name) { testbed::SaveWindowShot(Hwnd(), name); }

    // The steps write the machine's one progress record.
    testbed::SharedStateLock progBarLock{"ProgBar"};
    SETUP_PARMS sp;
    testbed::StandInInstallEngine install;
    testbed::StandInUninstallEngine uninstall;
    std::unique_ptr<ManualTickDlg> dlg;
    DWORD dialogThreadId = 0;
    INT_PTR result = -2;

private:
    static DWORD WINAPI Show(LPVOID pThis)
    {
        DialogRun* pRun = static_cast<DialogRun*>(pThis);
        pRun->result = pRun->dlg->DoModal();
        return 0;
    }

    HANDLE m_hThread = NULL;
};

} // namespace statusdlg
