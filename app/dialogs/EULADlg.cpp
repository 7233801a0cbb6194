// The agreement dialog. The text is read into memory and streamed into the control from there, so
// no copy of the agreement is ever written to a shared folder.
#include "app/dialogs/EULADlg.h"

#include "app/dialogs/DialogLibraries.h"
#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/SetupResources.h"
#include "foundation/files/EncodedText.h"
#include "foundation/log/LogScope.h"

#include <richedit.h>
#include <string>

// Shows the agreement and lets the user go on only after accepting it. DoModal prepares the
// control classes, then OnInitDialog attaches the controls and loads the text, from the package
// folder or else from the resource, through a callback that feeds the rich edit control piece by
// piece. The enabled state of the Next button is the only record of the choice: the accept and
// decline clicks set it and OnOK reads it.
#define EULA_FILE_NAME "EULA.rtf"

namespace {

// The read position of one streaming run; it points to the text without owning it, so the text
// must outlive the stream.
struct STREAM_SOURCE {
    const std::string* pText;
    size_t nPos;
};

BOOL ReadResource(HMODULE hModule, std::string& text)
{
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(IDR_EULA_RTF), RT_FILES_NAME);
    DWORD dwSize = hResource != NULL ? SizeofResource(hModule, hResource) : 0;
    HGLOBAL hLoaded = dwSize != 0 ? LoadResource(hModule, hResource) : NULL;
    const char* pBytes = hLoaded != NULL ? static_cast<const char*>(LockResource(hLoaded)) : nullptr;
    if (pBytes == nullptr)
        return FALSE;
    // Copied by size, because resource data has no terminator. The locked resource belongs to the
    // module and is not freed here.
    text.assign(pBytes, dwSize);
    return TRUE;
}

} // namespace

CEULA::CEULA(SETUP_PARMS* pSetupParms, CWnd* pParentWnd)
    : CDialogEx(IDD_EULA, pParentWnd, pSetupParms->hResInstance), m_pSetupParms(pSetupParms)
{
}

INT_PTR CEULA::DoModal()
{
    // The template's rich edit control can only be created once its window class is registered, so
    // this comes before the base call.
    LoadDialogLibraries();
    return CDialogEx::DoModal();
}

BOOL CEULA::OnInitDialog()
{
    LOG_SCOPE("CEULA::OnInitDialog");
    m_ctrlRichEdit.Attach(GetDlgItem(IDC_EULA_TEXT));
    m_btnNext.Attach(GetDlgItem(IDOK));
    if (!m_pSetupParms->csEULATitle.IsEmpty())
        SetWindowText(AnsiToWide(m_pSetupParms->csEULATitle.GetString()).c_str());
    m_btnNext.EnableWindow(FALSE);
    if (!LoadAgreementText()) {
        // An agreement nobody could read cannot be accepted.
        _log.Failure("the agreement could not be loaded");
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

BOOL CEULA::LoadAgreementText()
{
    LOG_SCOPE("CEULA::LoadAgreementText");
    std::string text;
    // The name is appended directly, so the folder has to bring its own trailing backslash.
    std::string path = std::string(m_pSetupParms->szSetupSrcDir) + EULA_FILE_NAME;
    DWORD dwError = 0;
    BOOL bRead = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
                 ReadWholeFileBytes(path.c_str(), text, ENCODED_TEXT_MAX_SIZE, dwError);
    if (!bRead)
        bRead = ReadResource(m_pSetupParms->hResInstance, text);
    // A file that was read but is empty ends here too; the resource replaces only a file that
    // could not be read.
    if (!bRead || text.empty() || m_ctrlRichEdit.m_hWnd == NULL)
        return FALSE;
    // Both structures can live on the stack, since SendMessage returns only after the last
    // callback.
    STREAM_SOURCE source = {&text, 0};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = &CEULA::StreamInCallback;
    m_ctrlRichEdit.SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // Zero for both the device and the line width makes the control wrap lines at its window's
    // width.
    m_ctrlRichEdit.SendMessage(EM_SETTARGETDEVICE, 0, 0);
    return stream.dwError == 0 && source.nPos > 0;
}

DWORD CALLBACK CEULA::StreamInCallback(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb)
{
    STREAM_SOURCE* pSource = reinterpret_cast<STREAM_SOURCE*>(dwCookie);
    size_t nLeft = pSource->pText->size() - pSource->nPos;
    // A text of 10000 bytes asked for in pieces of 4096 goes out as 4096, 4096 and 1808; the next
    // call copies 0 bytes, which ends the stream.
    size_t nCopy = cb > 0 && static_cast<size_t>(cb) < nLeft ? static_cast<size_t>(cb) : nLeft;
    memcpy(pbBuff, pSource->pText->data() + pSource->nPos, nCopy);
    pSource->nPos += nCopy;
    *pcb = static_cast<LONG>(nCopy);
    return 0;
}

void CEULA::OnOK()
{
    // Enter reaches OnOK even while Next is disabled: only an accepted agreement ends with IDOK.
    if (m_btnNext.IsWindowEnabled())
        EndDialog(IDOK);
}

BOOL CEULA::OnCommand(WORD wID, WORD wCode)
{
    if (wCode != BN_CLICKED)
        return FALSE;
    if (wID == IDC_EULA_ACCEPT) {
        m_btnNext.EnableWindow(TRUE);
        return TRUE;
    }
    if (wID == IDC_EULA_DECLINE) {
        m_btnNext.EnableWindow(FALSE);
        return TRUE;
    }
    return FALSE;
}
