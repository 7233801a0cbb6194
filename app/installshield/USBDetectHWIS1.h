// The InstallShield-look "Exit Setup" confirmation of the plug-in page: Yes ends with IDOK, No
// (and Esc) with IDCANCEL.
#pragma once

#include "app/dialogs/PictureCtrl.h"
#include "framework/CDialog.h"

class CUSBDetectHWIS1 : public CDialog {
public:
    // hImageModule: the module of the pictures (NULL: the program's own file), which also holds
    // the dialog.
    CUSBDetectHWIS1(HMODULE hImageModule, CWnd* pParentWnd);

    HMODULE m_hImageModule;
    CPictureCtrl m_picBanner;
    CPictureCtrl m_picIcon;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wID, WORD wCode) override;
    BOOL OnPaint() override;
    HBRUSH OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor) override;
    BOOL OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem) override;
};
