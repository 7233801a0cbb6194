// The progress dialog's result page: the run's outcome per device and application, the restart
// choice and the closing buttons.
#include "app/dialogs/StatusDlg.h"

#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/SetupResources.h"
#include "app/updatepackage/MUPExitCodes.h"
#include "app/updatepackage/SetupMUP.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"

namespace {

// Room for one result text of the list.
const int LOAD_TEXT_LINE_CHARS = 600;

// Builds the result page from what the last step left behind. SetupForCompletion reads the step,
// its result and the run's result bits, gets the device list from the engine, chooses the texts,
// fills one row per entry with the help of FormatResult and then marks the page as shown. It reads
// the shared block without a lock, so the worker must have finished before. Some install runs end
// with OnOK right away instead of waiting for the button.
std::wstring FormatResult(const std::wstring& text, const wchar_t* pszFormat, DWORD dwCode)
{
    wchar_t szLine[LOAD_TEXT_LINE_CHARS];
    _snwprintf(szLine, LOAD_TEXT_LINE_CHARS - 1, pszFormat, text.c_str(), dwCode);
    // _snwprintf writes no terminator when the text fills the given room, so the last element is
    // set by hand; a longer text is cut to 599 characters.
    szLine[LOAD_TEXT_LINE_CHARS - 1] = L'\0';
    return szLine;
}

} // namespace

void CStatusDlg::SetupForCompletion()
{
    LOG_SCOPE("CStatusDlg::SetupForCompletion : m_dwState = %lu", static_cast<DWORD>(m_dwState));
    SETUP_PARMS* sp = m_pSetupParms;
    const BOOL bResult = m_bStepResult;
    const bool bInstallMode = (sp->dwMode & INSTALL_MODE) != 0;
    DEVICE_INSTALL_INFO* pResults = new DEVICE_INSTALL_INFO();
    pResults->dwCnt = 0;
    // The texts now on the window are the defaults, so a step that chooses none below keeps them.
    std::wstring title = m_stcTitle.GetWindowText();
    std::wstring body = m_stcBody.GetWindowText();
    switch (m_dwState) {
    case STATE_INSTALL_UPGRADE_REINSTALL:
        m_pInstall->GetInstallInfo(DEVICE_INFO_AFTER_INSTALL, pResults);
        if (sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) {
            title = Text(IDS_UNINSTALL_COMPLETE);
            body = Text(IDS_REBOOT_TO_CONTINUE);
        } else {
            title = ModeText(IDS_INSTALL_COMPLETE, IDS_APP_INSTALL_COMPLETE);
            body = Text(IDS_INSTALL_RESULTS);
        }
        break;
    case STATE_REMOVE:
        if (bInstallMode)
            m_pInstall->GetInstallInfo(DEVICE_INFO_AFTER_REMOVAL, pResults);
        else
            m_pUninstall->GetUninstallInfo(DEVICE_INFO_AFTER_REMOVAL, pResults);
        title = ModeText(IDS_UNINSTALL_COMPLETE, IDS_APP_UNINSTALL_COMPLETE);
        body = Text(IDS_UNINSTALL_RESULTS);
        break;
    case STATE_COMPRESS:
    case STATE_EXTRACT: {
        bool bCompress = m_dwState == STATE_COMPRESS;
        title = bCompress ? L"Package Compression Complete." : L"Package Extraction Complete.";
        body = bCompress ? L"Package Compression Result." : L"Package Extraction Result.";
        strcpy(pResults->Entries[0].szDeviceDesc, bCompress ? "Package Compression" : "Package Extraction");
        pResults->Entries[0].eDeviceStatus = DEVICE_STATUS_INSTALLED;
        pResults->dwCnt = 1;
        break;
    }
    case STATE_INITIALIZING:
        if (!bResult && bInstallMode) {
            // The flag must be cleared before bURI is read below; a failed initialization would
            // otherwise offer the restart choice.
            sp->dwSetupConfig &= ~UNINSTALL_REBOOT_INSTALL;
            m_pInstall->GetInstallInfo(DEVICE_INFO_AFTER_INSTALL, pResults);
            title = ModeText(IDS_INSTALL_COMPLETE, IDS_APP_INSTALL_COMPLETE);
            body = Text(IDS_INSTALL_RESULTS);
        }
        break;
    default:
        break;
    }
    const bool bURI = (sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) != 0;
    // The texts before the OK button: it ends the page, so it never shows beside an empty one.
    m_stcTitle.SetWindowText(title.c_str());
    m_stcBody.SetWindowText(body.c_str());
    m_stcTitle.ShowWindow(SW_SHOW);
    m_stcBody.ShowWindow(SW_SHOW);
    ::ShowWindow(GetDlgItem(IDC_STATUS_PROGRESS), SW_HIDE);
    m_btnInstall.ShowWindow(SW_HIDE);
    m_btnRemove.ShowWindow(SW_HIDE);
    m_lstDevices.ShowWindow(SW_SHOW);
    m_btnOK.ShowWindow(SW_SHOW);
    // The Cancel button serves as the "reboot later" choice and appears only while an install
    // waits for a restart.
    m_btnCancel.ShowWindow(bURI ? SW_SHOW : SW_HIDE);
    if (bURI)
        m_btnCancel.SetWindowText(Text(IDS_REBOOT_LATER).c_str());
    EnableSystemClose(MF_DISABLED | MF_GRAYED);
    // The two widths are percentages and add up to 100.
    SetColumns(IDS_COLUMN_DEVICE, 65, IDS_COLUMN_RESULT, 35);
    m_lstDevices.DeleteAllItems();

    std::wstring resultText;
    // The count comes from the engine, so the loop is also capped at the entry limit. With no
    // entries resultText stays empty, and ApplyNameOverride receives it that way.
    for (DWORD i = 0; i < pResults->dwCnt && i < DEVICE_STATUS_MAX_ENTRIES; ++i) {
        DEVICE_INSTALL_ENTRY& entry = pResults->Entries[i];
        entry.szDeviceDesc[DEVICE_STATUS_DESC_SIZE - 1] = '\0';
        // A failed install run gives every row the same text and ignores the status of the single
        // entry.
        if (!bResult && bInstallMode) {
            // A hardware result of 1603 takes precedence over nRetVal. The two bits removed next
            // report progress, not a cause, and would blur the code shown; a remaining 0x10
            // appears as "(0x10)" after the failure word.
            DWORD dwCode = sp->dwHWRetVal == 1603 ? 1603 : sp->nRetVal;
            dwCode &= ~(RETVAL_SPAWNAPP_SUCCESS | RETVAL_SETUP_FOR_RUNONCE);
            if (sp->dwSetupConfig & SETUP_FOR_RUNONCE)
                resultText = FormatResult(Text(IDS_SUCCESS), L"%s (0x%x)", RETVAL_SETUP_FOR_RUNONCE);
            else if (sp->dwMode & MUP_MODE)
                resultText = FormatResult(Text(IDS_FAILURE), L"%s (%d)", static_cast<DWORD>(TranslateMUPRetVal(static_cast<int>(dwCode))));
            else if (dwCode == 1603)
                resultText = FormatResult(Text(IDS_FAILURE), L"%s (%d)", 1603);
            else
                resultText = FormatResult(Text(IDS_FAILURE), L"%s (0x%x)", dwCode);
        } else if (entry.eDeviceStatus == DEVICE_STATUS_INSTALLED) {
            // An installed entry reads as "reboot required" while the install still has to go on
            // after the restart.
            resultText = Text(bURI ? IDS_REBOOT_REQUIRED : IDS_SUCCESS);
        } else if (entry.eDeviceStatus == DEVICE_STATUS_REMOVED) {
            resultText = Text(IDS_SUCCESS);
        } else if (sp->dwHWRetVal == 1603) {
            resultText = FormatResult(Text(IDS_FAILURE), L"%s (%d)", 1603);
        } else {
            resultText = FormatResult(Text(IDS_FAILURE), L"%s (0x%x)", sp->nRetVal);
        }
        AddRow(entry.szDeviceDesc, resultText);
    }
    delete pResults;
    ApplyNameOverride(resultText, "CStatusDlg::SetupForCompletion");
    RepaintBanner();
    // Only now may the state change, since the choice of texts above depends on the step that ran.
    m_dwState = STATE_COMPLETION;
    // Only the stacking order changes; the flags make the call ignore the zero position and size.
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    if (!bInstallMode)
        return;
    // Tested before the step result, so this box appears and the page ends even if the step
    // succeeded.
    if (sp->nInstallAppResultCode == 4) {
        DisplayAppErrorMessageBox();
        OnOK();
    } else if (!bResult) {
        // Only the first matching cause shows its box: with both bits set, the missing device wins
        // over the .NET check. A failure with none of these causes leaves the page open until the
        // user closes it.
        if (sp->nRetVal & RETVAL_NO_DEVICE) {
            DisplayFailureNoHWFoundMessageBox();
            OnOK();
        } else if (sp->nRetVal & RETVAL_DOTNET_CHECK_FAILED) {
            DisplayFailureVerifyDotNetMessageBox();
            OnOK();
        } else if (sp->dwSetupConfig & SETUP_FOR_RUNONCE) {
            OnOK();
        }
    }
}
