// A modal dialog built from a dialog template resource. DoModal runs the dialog's own message loop
// on the calling thread (any thread may show a dialog); the virtual handlers below receive the
// messages the program's dialogs act on, and everything else gets the system's dialog handling.
#pragma once

#include "framework/CWnd.h"

#include <windows.h>

class CDialog : public CWnd {
public:
    // The template is looked up in hResInstance (NULL: the program's own module).
    CDialog(UINT nIDTemplate, CWnd* pParentWnd, HINSTANCE hResInstance = NULL);
    virtual ~CDialog() = default;

    // The dialog's result: the value given to EndDialog, or -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    UINT GetTemplateID() const { return m_nIDTemplate; }

protected:
    // The dialog's message handling: the default dispatches to the handlers below; an override
    // calls the base for what it does not handle itself.
    virtual LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The system's handling of the message being dispatched.
    LRESULT Default();

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_COMMAND other than OK and Cancel; TRUE when handled.
    virtual BOOL OnCommand(WORD wID, WORD wCode) { (void)wID; (void)wCode; return FALSE; }
    virtual void OnTimer(UINT_PTR nIDEvent) { (void)nIDEvent; Default(); }
    // TRUE when painted; FALSE leaves the painting to the system.
    virtual BOOL OnPaint() { return FALSE; }
    // The erase's result, or -1 to leave the erasing to the system.
    virtual int OnEraseBkgnd(HDC hdc) { (void)hdc; return -1; }
    // The control's background brush, or NULL for the system's.
    virtual HBRUSH OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor)
    {
        (void)hdc; (void)hWndCtl; (void)nCtlColor;
        return NULL;
    }
    // WM_DRAWITEM of an owner-drawn control; TRUE when drawn.
    virtual BOOL OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem) { (void)nIDCtl; (void)pItem; return FALSE; }

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    HINSTANCE m_hResInstance;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Whether the message being dispatched was left to the system, and what it was.
    BOOL m_bDefault = FALSE;
    UINT m_uMsg = 0;
};

// The same dialog with the newer name some dialogs are declared with.
class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};
