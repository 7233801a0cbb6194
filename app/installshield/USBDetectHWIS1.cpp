// The plug-in page's exit confirmation.
#include "app/installshield/USBDetectHWIS1.h"

#include "app/dialogs/SetupResources.h"
#include "app/installshield/ISPageLook.h"

// Asks whether to leave the setup and hands the answer back through DoModal. OnCommand maps Yes to
// OnOK and No to OnCancel; CUSBDetectHWIS::OnCancelButton closes its page only on IDOK and
// otherwise resumes polling. The two picture controls are attached in OnInitDialog, loaded in
// OnPaint and drawn from OnDrawItem.
CUSBDetectHWIS1::CUSBDetectHWIS1(HMODULE hImageModule, CWnd* pParentWnd)
    : CDialog(IDD_IS_EXIT_CONFIRM, pParentWnd, hImageModule), m_hImageModule(hImageModule)
{
}

BOOL CUSBDetectHWIS1::OnInitDialog()
{
    m_picBanner.Attach(GetDlgItem(IDC_IS_EXIT_BANNER));
    m_picIcon.Attach(GetDlgItem(IDC_IS_EXIT_SYMBOL));
    return TRUE;
}

BOOL CUSBDetectHWIS1::OnCommand(WORD wID, WORD wCode)
{
    if (wCode != BN_CLICKED)
        return FALSE;
    if (wID == IDC_IS_EXIT_YES) {
        OnOK();
        return TRUE;
    }
    if (wID == IDC_IS_EXIT_NO) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CUSBDetectHWIS1::OnPaint()
{
    // The banner uses the same picture ID as the back picture of CISDialog, not the plug-in page's
    // IDB_IS_BANNER.
    m_picBanner.LoadFromResource(m_hImageModule, MAKEINTRESOURCEA(IDB_IS_BACKGROUND), RT_IMAGE_NAME);
    m_picIcon.LoadFromResource(m_hImageModule, MAKEINTRESOURCEA(IDB_IS_SYMBOL), RT_IMAGE_NAME);
    return FALSE;
}

HBRUSH CUSBDetectHWIS1::OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor)
{
    (void)hWndCtl;
    return TransparentStaticBrush(hdc, nCtlColor, NULL);
}

BOOL CUSBDetectHWIS1::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem)
{
    if (nIDCtl == IDC_IS_EXIT_BANNER)
        m_picBanner.DrawItem(pItem);
    else if (nIDCtl == IDC_IS_EXIT_SYMBOL)
        m_picIcon.DrawItem(pItem);
    else
        return FALSE;
    return TRUE;
}
