// A window by its handle, with the few operations the program's dialogs use on themselves and on
// their controls. The object does not own the window.
#pragma once

#include "framework/CObject.h"

#include <windows.h>
#include <string>

class CWnd : public CObject {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Binds the object to a window; the window stays the caller's.
    void Attach(HWND hWnd) { m_hWnd = hWnd; PreSubclassWindow(); }
    HWND Detach() { HWND h = m_hWnd; m_hWnd = NULL; return h; }
    // Called once the object is bound to its window (controls adjust their style here).
    virtual void PreSubclassWindow() {}

    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    BOOL SetWindowText(LPCWSTR pszText) { return ::SetWindowTextW(m_hWnd, pszText); }
    std::wstring GetWindowText() const;
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, NULL); }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, NULL, bErase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void GetClientRect(RECT* pRect) const { ::GetClientRect(m_hWnd, pRect); }
    void GetWindowRect(RECT* pRect) const { ::GetWindowRect(m_hWnd, pRect); }
    BOOL SetWindowPos(HWND hWndAfter, int x, int y, int cx, int cy, UINT uFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndAfter, x, y, cx, cy, uFlags);
    }
    LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
    void ModifyStyle(LONG_PTR remove, LONG_PTR add);
    HMENU GetSystemMenu(BOOL bRevert = FALSE) const { return ::GetSystemMenu(m_hWnd, bRevert); }

    HWND m_hWnd = NULL;
};

// Buttons and static texts need nothing beyond CWnd; the names say what the control is.
class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
};

class CStatic : public CWnd {
};
