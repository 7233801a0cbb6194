// The InstallShield-look wizard page: its texts, its buttons and its pictures.
#include "app/installshield/ISDialog.h"

#include "app/dialogs/SetupResources.h"

#include <string>

// Shows one wizard page filled from the caller's ISWizardText record and reports which button
// closed it. OnInitDialog binds the controls, makes the heading bold and converts each narrow text
// through WideFromThreadAnsi; OnCommand then turns the two buttons into OnOK and OnCancel. OnPaint
// loads the two pictures from the record's module, and OnDrawItem passes each draw request to the
// picture control it belongs to. The page keeps only a pointer to the record, so the record must
// outlive it.
std::wstring WideFromThreadAnsi(const CString& csText)
{
    // MultiByteToWideChar treats a zero length as an error, so empty text is answered without
    // calling it.
    if (csText.IsEmpty())
        return std::wstring();
    // The first call only measures. As the length is passed explicitly, the count has no
    // terminator: "Next" gives 4, and the wstring adds its own.
    const int nChars = MultiByteToWideChar(CP_THREAD_ACP, 0, csText.GetString(), csText.GetLength(), NULL, 0);
    std::wstring wide(static_cast<size_t>(nChars > 0 ? nChars : 0), L'\0');
    if (nChars > 0)
        MultiByteToWideChar(CP_THREAD_ACP, 0, csText.GetString(), csText.GetLength(), &wide[0], nChars);
    return wide;
}

// The record is dereferenced for the base class, so pWizardText must not be NULL.
CISDialog::CISDialog(const ISWizardText* pWizardText, CWnd* pParentWnd)
    : CDialog(IDD_IS_WIZARD, pParentWnd, pWizardText->hResModule), m_pWizardText(pWizardText)
{
}

void CISDialog::DoDataExchange()
{
    m_picLeft.Attach(GetDlgItem(IDC_IS_PICTURE_LEFT));
    m_stcHeading.Attach(GetDlgItem(IDC_IS_HEADING));
    m_stcText1.Attach(GetDlgItem(IDC_IS_TEXT1));
    m_stcText2.Attach(GetDlgItem(IDC_IS_TEXT2));
    m_stcText3.Attach(GetDlgItem(IDC_IS_TEXT3));
    m_stcText4.Attach(GetDlgItem(IDC_IS_TEXT4));
    m_stcText5.Attach(GetDlgItem(IDC_IS_TEXT5));
    m_picBack.Attach(GetDlgItem(IDC_IS_PICTURE_BACK));
    m_btnFirst.Attach(GetDlgItem(IDC_IS_BUTTON_FIRST));
    m_btnSecond.Attach(GetDlgItem(IDC_IS_BUTTON_SECOND));
}

BOOL CISDialog::OnInitDialog()
{
    // Must come first: every later step reaches the controls through these members.
    DoDataExchange();
    // If no bold font can be made, the heading keeps the font it has.
    if (m_fontBold.CreateFromDialog(m_hWnd))
        m_stcHeading.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontBold.Get()), FALSE);
    const ISWizardText& text = *m_pWizardText;
    SetWindowText(WideFromThreadAnsi(text.csTitle).c_str());
    struct Line {
        CStatic* pControl;
        const CString* pText;
    };
    const Line lines[] = {{&m_stcHeading, &text.csHeading}, {&m_stcText1, &text.csText1}, {&m_stcText2, &text.csText2},
                          {&m_stcText3, &text.csText3},     {&m_stcText4, &text.csText4}, {&m_stcText5, &text.csText5}};
    for (const Line& line : lines)
        line.pControl->SetWindowText(WideFromThreadAnsi(*line.pText).c_str());
    const std::pair<CButton*, const CString*> buttons[] = {{&m_btnFirst, &text.csButton1},
                                                           {&m_btnSecond, &text.csButton2}};
    for (const auto& button : buttons) {
        // A button without text is never shown, so a record with only csButton1 gives a one-button
        // page.
        if (button.second->IsEmpty())
            continue;
        button.first->SetWindowText(WideFromThreadAnsi(*button.second).c_str());
        button.first->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

BOOL CISDialog::OnCommand(WORD wID, WORD wCode)
{
    if (wCode != BN_CLICKED)
        return FALSE;
    if (wID == IDC_IS_BUTTON_FIRST) {
        OnOK();
        return TRUE;
    }
    if (wID == IDC_IS_BUTTON_SECOND) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CISDialog::OnPaint()
{
    m_picBack.LoadFromResource(m_pWizardText->hResModule, MAKEINTRESOURCEA(IDB_IS_BACKGROUND), RT_IMAGE_NAME);
    m_picLeft.LoadFromResource(m_pWizardText->hResModule, MAKEINTRESOURCEA(IDB_IS_SIDE), RT_IMAGE_NAME);
    return FALSE;
}

HBRUSH CISDialog::OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor)
{
    // The font is also selected into the DC the heading draws with; the NULL check covers a failed
    // CreateFromDialog.
    if (hWndCtl == m_stcHeading.m_hWnd && m_fontBold.Get() != NULL)
        SelectObject(hdc, m_fontBold.Get());
    return TransparentStaticBrush(hdc, nCtlColor, NULL);
}

BOOL CISDialog::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem)
{
    if (nIDCtl == IDC_IS_PICTURE_LEFT)
        m_picLeft.DrawItem(pItem);
    else if (nIDCtl == IDC_IS_PICTURE_BACK)
        m_picBack.DrawItem(pItem);
    else
        return FALSE;
    return TRUE;
}
