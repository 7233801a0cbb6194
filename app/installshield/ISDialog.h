// The InstallShield-look wizard page: a picture column, a bold heading, five text lines and up
// to two buttons, all texts from the caller's record. The first button ends it with IDOK; the
// second, the close box and Esc with IDCANCEL.
#pragma once

#include "app/dialogs/PictureCtrl.h"
#include "app/installshield/ISPageLook.h"
#include "app/installshield/ISWizardText.h"
#include "framework/CDialog.h"

class CISDialog : public CDialog {
public:
    // pWizardText: read only, not owned; its module holds the dialog and the pictures.
    CISDialog(const ISWizardText* pWizardText, CWnd* pParentWnd);

    const ISWizardText* m_pWizardText;
    CBoldFont m_fontBold;
    CPictureCtrl m_picLeft;
    CStatic m_stcHeading;
    CStatic m_stcText1;
    CStatic m_stcText2;
    CStatic m_stcText3;
    CStatic m_stcText4;
    CStatic m_stcText5;
    CPictureCtrl m_picBack;
    CButton m_btnFirst;
    CButton m_btnSecond;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wID, WORD wCode) override;
    BOOL OnPaint() override;
    HBRUSH OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor) override;
    BOOL OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem) override;

private:
    void DoDataExchange();
};

// The wide form of a narrow text, converted with the thread's ANSI code page.
std::wstring WideFromThreadAnsi(const CString& csText);
