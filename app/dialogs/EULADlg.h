// The agreement dialog: the package's agreement as rich text, an accept and a decline choice, and
// a Next button that works only while the accept choice is selected.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CDialog.h"

#include <string>

class CEULA : public CDialogEx {
public:
    CEULA(SETUP_PARMS* pSetupParms, CWnd* pParentWnd);
    INT_PTR DoModal() override;

    // The agreement into the text box: the package folder's "EULA.rtf", else the built-in one,
    // streamed from memory. FALSE when neither could be read.
    BOOL LoadAgreementText();

    CWnd m_ctrlRichEdit;
    CButton m_btnNext;
    SETUP_PARMS* m_pSetupParms;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WORD wID, WORD wCode) override;

private:
    static DWORD CALLBACK StreamInCallback(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
};
