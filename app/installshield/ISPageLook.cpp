// The bold heading font and the transparent static texts of the InstallShield-look pages.
#include "app/installshield/ISPageLook.h"

// Makes a bold copy of a dialog's font and lets static controls show what lies behind them.
// CBoldFont owns the copy, so a repeated CreateFromDialog deletes the earlier font first.
BOOL CBoldFont::CreateFromDialog(HWND hDlg)
{
    Reset();
    HFONT hDialogFont = reinterpret_cast<HFONT>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
    // WM_GETFONT answers NULL when the dialog uses the system font.
    if (hDialogFont == NULL)
        hDialogFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf = {};
    if (GetObjectW(hDialogFont, sizeof(lf), &lf) == 0)
        return FALSE;
    lf.lfWeight = FW_BOLD;
    m_hFont = CreateFontIndirectW(&lf);
    return m_hFont != NULL;
}

void CBoldFont::Reset()
{
    if (m_hFont != NULL)
        DeleteObject(m_hFont);
    m_hFont = NULL;
}

HBRUSH TransparentStaticBrush(HDC hdc, UINT nCtlColor, HBRUSH hDefault)
{
    if (nCtlColor != CTLCOLOR_STATIC)
        return hDefault;
    SetBkMode(hdc, TRANSPARENT);
    // Stock objects need no deletion by the caller.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}
