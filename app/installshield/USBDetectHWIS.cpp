// The InstallShield-look plug-in page: its texts, its once-a-second device look-up and its
// confirmed Cancel.
#include "app/installshield/USBDetectHWIS.h"

#include "app/dialogs/SetupResources.h"
#include "app/installshield/USBDetectHWIS1.h"
#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"

// Keeps a page open until a listed device is present or the user confirms leaving. OnInitDialog
// builds the texts and starts a timer, and each OnTimer call looks the listed devices up, ending
// the page with OnOK on a match. Cancelling goes through OnCancelButton, which asks
// CUSBDetectHWIS1 first. Both paths share m_bHoldPolling, which stops the look-ups while the
// question is open or once a device is found.
#define IS_WIZARD_TITLE_SUFFIX L" - InstallShield Wizard"
#define IS_WELCOME_PREFIX L"Welcome to the InstallShield Wizard for "
#define IS_PLUG_IN_PREFIX L"Please plug in "

CUSBDetectHWIS::CUSBDetectHWIS(INSTALLSHIELD_STRUCT* pISStruct, const IS_DEVICE_LIST* pDeviceList, CWnd* pParentWnd)
    : CDialog(IDD_IS_PLUGIN, pParentWnd, pISStruct->hImageModule), m_pDeviceList(pDeviceList), m_pISStruct(pISStruct)
{
}

BOOL CUSBDetectHWIS::OnInitDialog()
{
    LOG_SCOPE("CUSBDetectHWIS::OnInitDialog");
    m_stcWelcome.Attach(GetDlgItem(IDC_IS_HEADING));
    m_stcPlugIn.Attach(GetDlgItem(IDC_IS_PLUGIN_TEXT));
    m_picBanner.Attach(GetDlgItem(IDC_IS_BANNER));
    if (m_fontBold.CreateFromDialog(m_hWnd))
        m_stcWelcome.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontBold.Get()), FALSE);
    // One string supplies all three texts: "Scanner" gives "Scanner - InstallShield Wizard",
    // "Welcome to the InstallShield Wizard for Scanner" and "Please plug in Scanner".
    const std::wstring& csProduct = m_pISStruct->csPromptPlugInDeviceStr;
    SetWindowText((csProduct + IS_WIZARD_TITLE_SUFFIX).c_str());
    m_stcWelcome.SetWindowText((IS_WELCOME_PREFIX + csProduct).c_str());
    m_stcPlugIn.SetWindowText((IS_PLUG_IN_PREFIX + csProduct).c_str());
    // The first look-up comes one interval (1000 ms) after this, not at once.
    m_nTimerID = SetTimer(IS_PLUGIN_PAGE_TIMER, IS_PLUGIN_PAGE_TIMER_MS);
    return TRUE;
}

void CUSBDetectHWIS::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent;
    LOG_SCOPE("CUSBDetectHWIS::OnTimer");
    // With a NULL or empty list nothing can match, and the page stays until it is cancelled.
    if (!m_bHoldPolling && m_pDeviceList != nullptr) {
        CDevNode node;
        for (POSITION pos = m_pDeviceList->GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& device = m_pDeviceList->GetNext(pos);
            node.FindDevice(device.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL);
            _log.Detail("DeviceData.csBusTypeAndDeviceID = %s", device.csBusTypeAndDeviceID.GetString());
            if (node.IsValid()) {
                _log.Detail("Device Found!");
                // KillTimer does not remove a WM_TIMER already in the queue; the flag makes such a
                // late tick harmless.
                m_bHoldPolling = TRUE;
                KillTimer(m_nTimerID);
                OnOK();
            }
        }
    }
    Default();
}

void CUSBDetectHWIS::OnCancel()
{
    OnCancelButton();
}

void CUSBDetectHWIS::OnCancelButton()
{
    // Ticks that arrive while the question is open must not end the page behind it.
    m_bHoldPolling = TRUE;
    CUSBDetectHWIS1 confirm(m_pISStruct->hImageModule, nullptr);
    if (confirm.DoModal() == IDOK) {
        KillTimer(m_nTimerID);
        // Calls EndDialog directly, because this class's OnCancel would ask the question again.
        EndDialog(IDCANCEL);
    } else {
        // The timer was not stopped, so clearing the flag is enough for the next tick to look
        // again.
        m_bHoldPolling = FALSE;
    }
}

BOOL CUSBDetectHWIS::OnPaint()
{
    LOG_SCOPE("CUSBDetectHWIS::OnPaint");
    m_picBanner.LoadFromResource(m_pISStruct->hImageModule, MAKEINTRESOURCEA(IDB_IS_BANNER), RT_IMAGE_NAME);
    return FALSE;
}

HBRUSH CUSBDetectHWIS::OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor)
{
    (void)nCtlColor;
    LOG_SCOPE("CUSBDetectHWIS::OnCtlColor");
    if (hWndCtl == m_stcWelcome.m_hWnd && m_fontBold.Get() != NULL)
        SelectObject(hdc, m_fontBold.Get());
    // Unlike the other two pages, this one does not make its static texts transparent.
    return NULL;
}

BOOL CUSBDetectHWIS::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem)
{
    if (nIDCtl != IDC_IS_BANNER)
        return FALSE;
    m_picBanner.DrawItem(pItem);
    return TRUE;
}
