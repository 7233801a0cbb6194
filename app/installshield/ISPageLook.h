// What the InstallShield-look pages share: the bold heading font made from the dialog's own font,
// and static texts that stand transparently on the pictures behind them.
#pragma once

#include <windows.h>

class CBoldFont {
public:
    CBoldFont() = default;
    ~CBoldFont() { Reset(); }
    CBoldFont(const CBoldFont&) = delete;
    CBoldFont& operator=(const CBoldFont&) = delete;

    // The dialog's font (WM_GETFONT) with bold weight; FALSE leaves no font.
    BOOL CreateFromDialog(HWND hDlg);
    HFONT Get() const { return m_hFont; }

private:
    void Reset();
    HFONT m_hFont = NULL;
};

// The answer of a page to WM_CTLCOLOR*: static texts are drawn transparently with the hollow
// brush; every other control gets hDefault (NULL: the system's).
HBRUSH TransparentStaticBrush(HDC hdc, UINT nCtlColor, HBRUSH hDefault);
