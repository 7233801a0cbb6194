// A modal dialog shown on a thread of its own, so that the test can drive it through its window.
#pragma once

#include "framework/CDialog.h"
#include "testbed/WindowShots.h"

namespace dialogtest {

class ModalRunner {
public:
    explicit ModalRunner(CDialog* pDlg) : m_pDlg(pDlg)
    {
        m_hThread = CreateThread(NULL, 0, &ModalRunner::Show, this, 0, NULL);
    }
    ~ModalRunner()
    {
        for (int i = 0; i < 100 && WaitForSingleObject(m_hThread, testbed::ScaledWait(100)) == WAIT_TIMEOUT; ++i)
            if (m_pDlg->m_hWnd != NULL)
                PostMessageW(m_pDlg->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        CloseHandle(m_hThread);
    }
    bool WaitShown() { return testbed::WaitUntil([this] { return m_pDlg->m_hWnd != NULL || Ended(); }) && !Ended(); }
    bool Ended() const { return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }
    bool WaitEnded() { return testbed::WaitUntil([this] { return Ended(); }); }
    HWND Hwnd() const { return m_pDlg->m_hWnd; }
    void Click(int nID)
    {
        PostMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Hwnd(), nID)));
    }

    // The control's own click (a radio button gets checked, then its parent is told).
    void Press(int nID) { PostMessageW(GetDlgItem(Hwnd(), nID), BM_CLICK, 0, 0); }

    INT_PTR result = -2;

private:
    static DWORD WINAPI Show(LPVOID pThis)
    {
        ModalRunner* pRunner = static_cast<ModalRunner*>(pThis);
        pRunner->result = pRunner->m_pDlg->DoModal();
        return 0;
    }

    CDialog* m_pDlg;
    HANDLE m_hThread;
};

} // namespace dialogtest
