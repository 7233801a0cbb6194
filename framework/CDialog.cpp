// Modal dialogs over DialogBoxParamW: the object rides in the window's user data from
// WM_INITDIALOG on and receives every later message through WindowProc.
#include "framework/CDialog.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd, HINSTANCE hResInstance)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd),
      m_hResInstance(hResInstance != NULL ? hResInstance : ::GetModuleHandleW(NULL))
{
}

INT_PTR CDialog::DoModal()
{
    // A dialog without a parent object gets a NULL owner, so no window is disabled while it runs.
    HWND hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : NULL;
    INT_PTR nResult = ::DialogBoxParamW(m_hResInstance, MAKEINTRESOURCEW(m_nIDTemplate), hParent,
                                        &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // The window is gone once the modal loop ends. Clearing the handle makes a later EndDialog on
    // this object do nothing.
    m_hWnd = NULL;
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    if (m_hWnd != NULL)
        ::EndDialog(m_hWnd, nResult);
}

LRESULT CDialog::Default()
{
    // Only a flag is set here. DialogProc reads it after WindowProc returns and then answers
    // FALSE, which is what makes the dialog manager do its own processing, so the 0 returned below
    // is not used as a result.
    m_bDefault = TRUE;
    return 0;
}

LRESULT CDialog::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        // Menu and accelerator commands come with lParam 0, and an accelerator carries 1 in the
        // high word, so the code alone would not admit it. Other notifications from a control
        // numbered IDOK or IDCANCEL go on to OnCommand.
        if (lParam == 0 || HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return 0;
            }
        }
        if (OnCommand(LOWORD(wParam), HIWORD(wParam)))
            return 0;
        return Default();
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_PAINT:
        if (OnPaint())
            return 0;
        return Default();
    case WM_ERASEBKGND: {
        int nResult = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
        // Zero is a valid answer (not erased) and is passed on; only a negative one asks for the
        // system's erasing.
        return nResult < 0 ? Default() : nResult;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // The subtraction turns the message into the CTLCOLOR_ index: WM_CTLCOLOREDIT (0x0133)
        // less WM_CTLCOLORMSGBOX (0x0132) gives 1, CTLCOLOR_EDIT.
        HBRUSH hBrush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                                   uMsg - WM_CTLCOLORMSGBOX);
        return hBrush == NULL ? Default() : reinterpret_cast<LRESULT>(hBrush);
    }
    case WM_DRAWITEM:
        if (OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        return Default();
    default:
        return Default();
    }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CDialog* pDlg = nullptr;
    if (uMsg == WM_INITDIALOG) {
        pDlg = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        pDlg->m_hWnd = hWnd;
    } else {
        pDlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and are left to
    // the system.
    if (pDlg == nullptr)
        return FALSE;
    // A handler can cause another message to be sent to this dialog before it returns. Saving the
    // outer values and restoring them afterwards keeps the inner message from changing the outer
    // one's default flag.
    BOOL bOuterDefault = pDlg->m_bDefault;
    UINT uOuterMsg = pDlg->m_uMsg;
    pDlg->m_bDefault = FALSE;
    pDlg->m_uMsg = uMsg;
    LRESULT lResult = pDlg->WindowProc(uMsg, wParam, lParam);
    BOOL bDefault = pDlg->m_bDefault;
    pDlg->m_bDefault = bOuterDefault;
    pDlg->m_uMsg = uOuterMsg;
    if (uMsg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        return FALSE;
    }
    if (bDefault)
        return FALSE;
    // These messages return their result directly; every other one through DWLP_MSGRESULT.
    if (uMsg == WM_INITDIALOG || (uMsg >= WM_CTLCOLORMSGBOX && uMsg <= WM_CTLCOLORSTATIC))
        return static_cast<INT_PTR>(lResult);
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}
