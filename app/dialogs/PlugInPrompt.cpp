// The plug-in prompt's texts and its device poll.
#include "app/dialogs/PlugInPrompt.h"

#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/SetupResources.h"
#include "foundation/log/LogScope.h"

// Polls for a device while the prompt is open. OnInitDialog fills in the texts and starts the
// timer; each tick of OnTimer asks the caller's lookup function about the listed devices. The
// device list and setup parameters are borrowed and must outlive the dialog.
USBDetectHW::USBDetectHW(SETUP_PARMS* pSetupParms, const CStringList* pDeviceList,
                         PFN_IS_DEVICE_PRESENT pfnIsPresent, CWnd* pParentWnd)
    : CDialog(IDD_PLUGIN_PROMPT, pParentWnd, pSetupParms->hResInstance), m_pDeviceList(pDeviceList),
      m_pSetupParms(pSetupParms), m_pfnIsPresent(pfnIsPresent)
{
}

BOOL USBDetectHW::OnInitDialog()
{
    LOG_SCOPE("USBDetectHW::OnInitDialog");
    m_stcPrompt.Attach(GetDlgItem(IDC_PLUGIN_TEXT));
    SetWindowText(LoadDialogText(m_pSetupParms, IDS_INSTALL_WIZARD).c_str());
    ::SetWindowTextW(GetDlgItem(IDCANCEL), LoadDialogText(m_pSetupParms, IDS_CANCEL).c_str());
    m_stcPrompt.SetWindowText(m_pSetupParms->csPromptPlugInDevice.c_str());
    m_nTimerID = SetTimer(PLUGIN_PROMPT_TIMER, PLUGIN_PROMPT_TIMER_MS);
    return TRUE;
}

void USBDetectHW::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent;
    // Without a list or a lookup function nothing is polled, and the prompt waits for the user.
    if (m_pDeviceList != nullptr && m_pfnIsPresent != nullptr) {
        for (POSITION pos = m_pDeviceList->GetHeadPosition(); pos != NULL;) {
            const CString& csDevice = m_pDeviceList->GetNext(pos);
            if (m_pfnIsPresent(csDevice)) {
                LOG_SCOPE("USBDetectHW::OnTimer : %s", csDevice.GetString());
                // Stopping the timer first keeps it from raising ticks while the thread sleeps.
                KillTimer(m_nTimerID);
                Sleep(PLUGIN_PROMPT_SETTLE_MS);
                OnOK();
            }
        }
    }
    Default();
}
