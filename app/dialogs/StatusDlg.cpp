// The progress dialog's pages and its polling timer (the result page in StatusDlgCompletion.cpp).
#include "app/dialogs/StatusDlg.h"

#include "app/dialogs/DialogLibraries.h"
#include "app/dialogs/DialogTexts.h"
#include "app/dialogs/SetupResources.h"
#include "app/updatepackage/MUPExitCodes.h"
#include "app/updatepackage/SetupMUP.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"

#include <cstring>

namespace {

// Leads the user through the setup as a sequence of pages in one dialog. OnInitDialog prepares the
// controls, starts the timer and lets RunStatusDlg pick the first page. Each work page is set up
// here and its step is then handed to CStatusDlg0; OnTimer watches the thread status and moves to
// the next page when the step is over. m_dwState says which page or step is current, and
// m_dwTempState holds the chosen operation until OK starts it. The progress figures and the mode
// bits are shared through the setup parameters.
#define EULA_WINDOW_TITLE "License Agreement"
#define NO_TASK_TEXT L"---"
#define NOTHING_TO_UNINSTALL_TEXT L"Uninstallation Failed: Could not find supported device/application to uninstall."

const COLORREF kControlBackground = RGB(245, 245, 245);
const COLORREF kDialogBackground = RGB(159, 185, 209);

} // namespace

CStatusDlg::CStatusDlg(SETUP_PARMS* pSetupParms, CWnd* pParentWnd)
    : CStatusDlg0(pSetupParms), CDialog(IDD_STATUS, pParentWnd, pSetupParms->hResInstance),
      m_brBackground(CreateSolidBrush(kControlBackground)), m_pSetupParms(pSetupParms)
{
    // A zeroed status has a count of 0, so the row loops add nothing before the engine has filled
    // it.
    std::memset(&m_DeviceStatus, 0, sizeof(m_DeviceStatus));
    pSetupParms->dwRunPhase = 0;
    pSetupParms->csEULATitle = EULA_WINDOW_TITLE;
}

CStatusDlg::~CStatusDlg()
{
    // The brush belongs to the dialog: OnCtlColor only lends it out, so it is deleted here.
    if (m_brBackground != NULL)
        DeleteObject(m_brBackground);
}

std::wstring CStatusDlg::Text(UINT uID) const
{
    return LoadDialogText(m_pSetupParms, uID);
}

std::wstring CStatusDlg::ModeText(UINT uID, UINT uAppModeID) const
{
    return LoadModeText(m_pSetupParms, uID, uAppModeID);
}

INT_PTR CStatusDlg::DoModal()
{
    LoadDialogLibraries();
    return CDialog::DoModal();
}

void CStatusDlg::DoDataExchange()
{
    m_btnOK.Attach(GetDlgItem(IDOK));
    m_btnCancel.Attach(GetDlgItem(IDCANCEL));
    m_btnRemove.Attach(GetDlgItem(IDC_REMOVE_CHOICE));
    m_btnInstall.Attach(GetDlgItem(IDC_INSTALL_CHOICE));
    m_stcBody.Attach(GetDlgItem(IDC_STATUS_BODY));
    m_stcTitle.Attach(GetDlgItem(IDC_STATUS_TITLE));
    m_lstDevices.Attach(GetDlgItem(IDC_STATUS_DEVICES));
    m_Picture.Attach(GetDlgItem(IDC_STATUS_BANNER));
}

BOOL CStatusDlg::OnInitDialog()
{
    LOG_SCOPE("CStatusDlg::OnInitDialog");
    // The wrappers must be attached before anything below uses them.
    DoDataExchange();
    HICON hIcon = LoadIconW(m_pSetupParms->hResInstance, MAKEINTRESOURCEW(IDI_SETUP));
    if (hIcon != NULL)
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    CWnd* controls[] = {&m_btnOK, &m_btnCancel, &m_btnRemove, &m_btnInstall, &m_stcBody,
                        &m_stcTitle, &m_lstDevices, &m_Picture};
    // Everything starts hidden, and each page then shows the controls it needs.
    for (CWnd* pControl : controls)
        pControl->ShowWindow(SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_STATUS_PROGRESS), SW_HIDE);
    EnableSystemClose(MF_DISABLED | MF_GRAYED);

    // With both mode bits set, the run counts as an install.
    bool bUninstallOnly = (m_pSetupParms->dwMode & UNINSTALL_MODE) && !(m_pSetupParms->dwMode & INSTALL_MODE);
    SetWindowText((bUninstallOnly ? ModeText(IDS_UNINSTALL_WIZARD, IDS_APP_UNINSTALL_WIZARD)
                                  : ModeText(IDS_INSTALL_WIZARD, IDS_APP_INSTALL_WIZARD)).c_str());
    m_btnOK.SetWindowText((L"&" + Text(IDS_OK)).c_str());
    m_btnCancel.SetWindowText((L"&" + Text(IDS_CANCEL)).c_str());
    SetColumns(IDS_COLUMN_DEVICE, 55, IDS_COLUMN_TASK, 45);
    m_ProgressBar.Attach(GetDlgItem(IDC_STATUS_PROGRESS), TRUE);
    m_lstDevices.ModifyStyle(0, LVS_NOSCROLL);
    m_lstDevices.EnsureVisible(0);
    m_Picture.LoadFromResource(m_pSetupParms->hResInstance, MAKEINTRESOURCEA(IDB_STATUS_BANNER), RT_IMAGE_NAME);
    m_Picture.ShowWindow(SW_SHOW);
    // The timer is started before the first step, so that its end will be noticed. Ticks are
    // handled only once messages are dispatched again, after this method has returned.
    m_nTimerID = SetTimer(STATUS_DLG_TIMER, STATUS_DLG_TIMER_MS);
    RunStatusDlg();
    return TRUE;
}

// Rebuilds both columns, with widths as percentages of the list's window width: a list 400 wide
// with 55 and 45 gets columns of 220 and 180. In application mode the first heading passed in is
// replaced.
void CStatusDlg::SetColumns(UINT uFirstHeading, int nFirstPercent, UINT uSecondHeading, int nSecondPercent)
{
    // The remaining columns move down after a deletion, so column 0 is deleted until the call
    // fails.
    while (m_lstDevices.DeleteColumn(0)) {
    }
    RECT rc = {};
    m_lstDevices.GetWindowRect(&rc);
    int nWidth = rc.right - rc.left;
    UINT uFirst = (m_pSetupParms->dwMode & APP_MODE) ? IDS_COLUMN_APPLICATION : uFirstHeading;
    m_lstDevices.InsertColumn(0, Text(uFirst).c_str(), LVCFMT_LEFT, nWidth * nFirstPercent / 100);
    m_lstDevices.InsertColumn(1, Text(uSecondHeading).c_str(), LVCFMT_LEFT, nWidth * nSecondPercent / 100);
}

void CStatusDlg::EnableSystemClose(UINT uEnable)
{
    // FALSE asks for the window's own copy of the system menu, which may be changed; TRUE would
    // reset it.
    HMENU hMenu = GetSystemMenu(FALSE);
    if (hMenu != NULL)
        EnableMenuItem(hMenu, SC_CLOSE, MF_BYCOMMAND | uEnable);
}

void CStatusDlg::RepaintBanner()
{
    m_Picture.Invalidate(TRUE);
    m_Picture.UpdateWindow();
}

// The order of the tests decides when several mode bits are set: compressing wins over extracting,
// and both win over the resumed run.
void CStatusDlg::RunStatusDlg()
{
    DWORD dwMode = m_pSetupParms->dwMode;
    if (dwMode & COMPRESS_MODE) {
        SetupForCompress();
    } else if (dwMode & INSTALL_SELF_EXTRACT_MODE) {
        SetupForExtract();
    } else if (dwMode & FROM_URI_MODE) {
        // This path skips the choice page, which normally sets the operation, so it is set here.
        m_dwTempState = STATE_INSTALL_UPGRADE_REINSTALL;
        SetupForInstallUninstallOrRemoveAndUpgrade();
    } else {
        SetupForInitialize(TRUE);
    }
}

// Puts the dialog into its working state: only the title and the progress bar are switched on, and
// the buttons and the close command are taken away so that the user cannot interrupt the step.
void CStatusDlg::ShowWorkPage(const std::wstring& title)
{
    m_stcTitle.ShowWindow(SW_SHOW);
    m_stcBody.ShowWindow(SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_STATUS_PROGRESS), SW_SHOW);
    m_btnInstall.ShowWindow(SW_HIDE);
    m_btnRemove.ShowWindow(SW_HIDE);
    m_lstDevices.ShowWindow(SW_HIDE);
    m_btnOK.ShowWindow(SW_HIDE);
    m_btnCancel.ShowWindow(SW_HIDE);
    EnableSystemClose(MF_DISABLED | MF_GRAYED);
    m_stcTitle.SetWindowText(title.c_str());
}

void CStatusDlg::SetupForCompress()
{
    ShowWorkPage(L"Creating Self Extracting Installer...");
    CStatusDlg0::SetupForCompress();
}

void CStatusDlg::SetupForExtract()
{
    ShowWorkPage(L"Extracting Files...");
    CStatusDlg0::SetupForExtract();
}

void CStatusDlg::SetupForInitialize(BOOL bFromInitDialog)
{
    ShowWorkPage(Text(IDS_INITIALIZING));
    // During OnInitDialog the banner has just been loaded and painted; only the later call, after
    // an extraction, repaints it.
    if (!bFromInitDialog)
        RepaintBanner();
    // The progress data is reset before the base class begins the step, so that the step's
    // progress is not lost.
    m_pSetupParms->m_ProgBarData.ResetProgBar();
    CStatusDlg0::SetupForInitialize();
}

// Starts the operation held in m_dwTempState, which must already be set. The mode and that state
// together select the title and the extra data needed: a removal in install mode needs the device
// ID, and a reinstall in uninstall mode needs the saved install path.
void CStatusDlg::SetupForInstallUninstallOrRemoveAndUpgrade()
{
    LOG_SCOPE("CStatusDlg::SetupForInstallUninstallOrRemoveAndUpgrade : m_dwTempState = %lu", m_dwTempState);
    SETUP_PARMS* sp = m_pSetupParms;
    std::wstring title;
    if (sp->dwMode & INSTALL_MODE) {
        if (m_dwTempState == STATE_INSTALL_UPGRADE_REINSTALL) {
            if (sp->dwMode & APP_MODE)
                title = Text(IDS_APP_INSTALLING);
            else
                title = Text((sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) ? IDS_UNINSTALLING : IDS_INSTALLING);
        } else {
            // The removal targets the plugged-in device's ID, with the class and bus filters set
            // to "ALL".
            m_pInstall->GetPluggedInDeviceDeviceID(sp->csUninstallDeviceID);
            sp->csUninstallClassType = "ALL";
            sp->csUninstallBusType = "ALL";
            title = ModeText(IDS_UNINSTALLING, IDS_APP_UNINSTALLING);
        }
    } else if (m_dwTempState == STATE_INSTALL_UPGRADE_REINSTALL) {
        if (!m_pUninstall->GetSavedInstallPathFromReg(sp->csSavedInstallPath)) {
            _log.Failure("no saved install path to reinstall from");
            // A reinstall has no source without the saved path, so the dialog is cancelled before
            // any step begins.
            OnCancel();
            return;
        }
        title = ModeText(IDS_INSTALLING, IDS_APP_INSTALLING);
    } else {
        title = ModeText(IDS_UNINSTALLING, IDS_APP_UNINSTALLING);
    }
    ShowWorkPage(title);
    RepaintBanner();
    sp->m_ProgBarData.ResetProgBar();
    CStatusDlg0::SetupForInstallUninstallOrRemoveAndUpgrade();
    // Takes back the topmost position that the choice page gave the window.
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CStatusDlg::AddRow(const char* pszDesc, const std::wstring& text)
{
    // The second column is written at the index the list returned; a negative index means the row
    // was not added.
    int nItem = m_lstDevices.InsertItem(m_lstDevices.GetItemCount(), AnsiToWide(pszDesc).c_str());
    if (nItem >= 0)
        m_lstDevices.SetItemText(nItem, 1, text.c_str());
}

// Replaces the rows with a single one when an override name is set, so it must run after the rows
// are added: three devices become one row carrying the text passed in.
void CStatusDlg::ApplyNameOverride(const std::wstring& lastText, const char* pszLogText)
{
    if (m_pSetupParms->csYORName.IsEmpty())
        return;
    LOG_SCOPE("%s %s", pszLogText, m_pSetupParms->csYORName.GetString());
    m_lstDevices.DeleteAllItems();
    AddRow(m_pSetupParms->csYORName.GetString(), lastText);
}

void CStatusDlg::ShowConfirmation(const std::wstring& title, const std::wstring& body)
{
    // The texts before the OK button: it ends the page, so it never shows beside an empty one.
    m_stcTitle.SetWindowText(title.c_str());
    m_stcBody.SetWindowText(body.c_str());
    m_stcBody.ShowWindow(SW_SHOW);
    m_btnRemove.ShowWindow(SW_HIDE);
    m_btnInstall.ShowWindow(SW_HIDE);
    m_btnOK.ShowWindow(SW_SHOW);
}

// Builds the page that lists the devices and waits for the user. Where an upgrade or reinstall
// choice is offered, OK stays hidden until OnInstallChosen or OnRemoveChosen sets the operation.
// Otherwise the operation is fixed here and OK can start it at once.
void CStatusDlg::SetupForPreInstallUninstallOrRemoveAndUpgrade()
{
    LOG_SCOPE("CStatusDlg::SetupForPreInstallUninstallOrRemoveAndUpgrade");
    SETUP_PARMS* sp = m_pSetupParms;
    m_stcTitle.ShowWindow(SW_SHOW);
    m_lstDevices.ShowWindow(SW_SHOW);
    m_btnCancel.ShowWindow(SW_SHOW);
    ::ShowWindow(GetDlgItem(IDC_STATUS_PROGRESS), SW_HIDE);
    EnableSystemClose(MF_ENABLED);
    m_lstDevices.DeleteAllItems();

    std::wstring taskText;
    bool bChoice = false;
    if (sp->dwMode & INSTALL_MODE) {
        m_pInstall->GetInstallInfo(DEVICE_INFO_BEFORE_INSTALL, &m_DeviceStatus);
        if ((sp->dwSetupConfig & ENABLE_UPGRADE_UI) && m_pInstall->GetIsDeviceInstalled()) {
            bChoice = true;
            m_btnOK.ShowWindow(SW_HIDE);
            m_stcTitle.SetWindowText(ModeText(IDS_WELCOME_INSTALL, IDS_APP_WELCOME_INSTALL).c_str());
            m_stcBody.ShowWindow(SW_SHOW);
            m_stcBody.SetWindowText((Text(IDS_DEVICE_INSTALLED) + L"\n\n" + Text(IDS_CHOOSE_UPGRADE)).c_str());
            m_btnRemove.SetWindowText(Text(IDS_UNINSTALL_DEVICE).c_str());
            m_btnInstall.SetWindowText(Text(IDS_UPGRADE_DEVICE).c_str());
            m_btnRemove.ShowWindow(SW_SHOW);
            m_btnInstall.ShowWindow(SW_SHOW);
        } else {
            ShowConfirmation(ModeText(IDS_WELCOME_INSTALL, IDS_APP_WELCOME_INSTALL),
                             ModeText(IDS_CONFIRM_INSTALL, IDS_APP_CONFIRM_INSTALL));
            m_dwTempState = STATE_INSTALL_UPGRADE_REINSTALL;
        }
        // The count is also limited by the array's size, so a larger count cannot lead past its
        // end.
        for (DWORD i = 0; i < m_DeviceStatus.dwCnt && i < DEVICE_STATUS_MAX_ENTRIES; ++i) {
            DEVICE_INSTALL_ENTRY& entry = m_DeviceStatus.Entries[i];
            // Forces an end on the description, since it is passed on as a C string.
            entry.szDeviceDesc[DEVICE_STATUS_DESC_SIZE - 1] = '\0';
            if (bChoice) {
                taskText = NO_TASK_TEXT;
            } else if (entry.eDeviceStatus == DEVICE_STATUS_UPGRADE) {
                taskText = Text(IDS_TASK_UPGRADE);
                if (sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL)
                    m_stcBody.SetWindowText(Text(IDS_URI_NOTICE).c_str());
            } else {
                taskText = Text(IDS_TASK_INSTALL);
                // One entry that is not an upgrade clears this bit for the whole run; the work
                // page's title and OnOK test it later.
                sp->dwSetupConfig &= ~UNINSTALL_REBOOT_INSTALL;
            }
            AddRow(entry.szDeviceDesc, taskText);
        }
    } else {
        m_pUninstall->GetUninstallInfo(DEVICE_INFO_BEFORE_REMOVAL, &m_DeviceStatus);
        if (sp->dwSetupConfig & ENABLE_REINSTALL_UI) {
            m_stcBody.ShowWindow(SW_HIDE);
            m_btnRemove.ShowWindow(SW_SHOW);
            m_btnInstall.ShowWindow(SW_SHOW);
            m_btnInstall.SetWindowText(Text(IDS_REINSTALL_DEVICE).c_str());
            m_btnRemove.SetWindowText(Text(IDS_UNINSTALL_DEVICE).c_str());
            m_btnOK.ShowWindow(SW_HIDE);
            m_stcTitle.SetWindowText(Text(IDS_CHOOSE_REINSTALL).c_str());
            // Nothing has been chosen yet, so the rows show a placeholder until SetPreDeviceList
            // rewrites them.
            taskText = NO_TASK_TEXT;
        } else {
            ShowConfirmation(ModeText(IDS_WELCOME_UNINSTALL, IDS_APP_WELCOME_UNINSTALL),
                             ModeText(IDS_CONFIRM_UNINSTALL, IDS_APP_CONFIRM_UNINSTALL));
            taskText = Text(IDS_TASK_UNINSTALL);
            m_dwTempState = STATE_REMOVE;
        }
        for (DWORD i = 0; i < m_DeviceStatus.dwCnt && i < DEVICE_STATUS_MAX_ENTRIES; ++i) {
            m_DeviceStatus.Entries[i].szDeviceDesc[DEVICE_STATUS_DESC_SIZE - 1] = '\0';
            AddRow(m_DeviceStatus.Entries[i].szDeviceDesc, taskText);
        }
    }
    ApplyNameOverride(taskText, "CStatusDlg::SetupForPreInstallUninstallOrRemoveAndUpgrade");
    RepaintBanner();
    // From here OnCommand accepts the choice buttons and OnOK starts the operation instead of
    // closing. OnTimer has no case for this state, so the page stays until the user acts.
    m_dwState = STATE_AWAIT_CHOICE;
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // With no entry there is nothing to act on, so the dialog closes as cancelled after the
    // message.
    if (m_DeviceStatus.dwCnt == 0) {
        MessageBoxW(m_hWnd, NOTHING_TO_UNINSTALL_TEXT, Text(IDS_ERROR).c_str(), MB_TOPMOST | MB_ICONERROR);
        OnCancel();
    }
}

// Rewrites the task column after a choice. Removal reads as uninstall in either mode; the other
// button reads as upgrade in install mode and as install in uninstall mode. The descriptions were
// already terminated when the choice page was built.
void CStatusDlg::SetPreDeviceList()
{
    SETUP_PARMS* sp = m_pSetupParms;
    std::wstring taskText;
    if (m_dwTempState == STATE_REMOVE)
        taskText = Text(IDS_TASK_UNINSTALL);
    else
        taskText = Text((sp->dwMode & INSTALL_MODE) ? IDS_TASK_UPGRADE : IDS_TASK_INSTALL);
    m_lstDevices.DeleteAllItems();
    for (DWORD i = 0; i < m_DeviceStatus.dwCnt && i < DEVICE_STATUS_MAX_ENTRIES; ++i)
        AddRow(m_DeviceStatus.Entries[i].szDeviceDesc, taskText);
    ApplyNameOverride(taskText, "CStatusDlg::SetPreDeviceList");
    RepaintBanner();
}

void CStatusDlg::OnInstallChosen()
{
    // The operation is now known, so OK may appear. The state is unchanged, and the user can still
    // press the other button before OK.
    m_btnOK.ShowWindow(SW_SHOW);
    m_dwTempState = STATE_INSTALL_UPGRADE_REINSTALL;
    SetPreDeviceList();
}

void CStatusDlg::OnRemoveChosen()
{
    m_btnOK.ShowWindow(SW_SHOW);
    m_dwTempState = STATE_REMOVE;
    SetPreDeviceList();
}

BOOL CStatusDlg::OnCommand(WORD wID, WORD wCode)
{
    // Clicks count only while the choice page is waiting, so a late click cannot change the
    // operation of a running step.
    if (wCode != BN_CLICKED || m_dwState != STATE_AWAIT_CHOICE)
        return FALSE;
    if (wID == IDC_INSTALL_CHOICE) {
        OnInstallChosen();
        return TRUE;
    }
    if (wID == IDC_REMOVE_CHOICE) {
        OnRemoveChosen();
        return TRUE;
    }
    return FALSE;
}

// Serves two purposes: on the choice page it starts the chosen operation, and in other states it
// ends the dialog. While the worker is busy it only notes the request, which OnTimer carries out
// later.
void CStatusDlg::OnOK()
{
    LOG_SCOPE("CStatusDlg::OnOK : m_dwState = %lu", static_cast<DWORD>(m_dwState));
    if (WorkerBusy()) {
        // The worker still uses this object: the close waits until it has finished.
        _log.Detail("a step is running: the close waits for its end");
        m_bCloseDeferred = TRUE;
        return;
    }
    if (m_dwState == STATE_AWAIT_CHOICE) {
        SetupForInstallUninstallOrRemoveAndUpgrade();
        return;
    }
    // Closing the result page with OK accepts the reboot only if the run still has the uninstall,
    // reboot and install bit.
    if (m_dwState == STATE_COMPLETION && (m_pSetupParms->dwSetupConfig & UNINSTALL_REBOOT_INSTALL))
        m_pSetupParms->dwRebootChoice = REBOOT_CHOICE_ACCEPTED;
    KillTimer(m_nTimerID);
    EndDialog(IDOK);
}

// Unlike OnOK, a cancel during a running step is dropped, not remembered.
void CStatusDlg::OnCancel()
{
    LOG_SCOPE("CStatusDlg::OnCancel : m_dwState = %lu", static_cast<DWORD>(m_dwState));
    if (WorkerBusy()) {
        _log.Detail("a step is running: the dialog stays open");
        return;
    }
    m_pSetupParms->dwRebootChoice = REBOOT_CHOICE_CANCELLED;
    KillTimer(m_nTimerID);
    EndDialog(IDCANCEL);
}

LRESULT CStatusDlg::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_QUERYENDSESSION || (uMsg == WM_ENDSESSION && lParam == ENDSESSION_CLOSEAPP))
        OnOK();
    // Default handling runs first, then TRUE lets the change of activation go ahead.
    if (uMsg == WM_NCACTIVATE) {
        Default();
        return TRUE;
    }
    return CDialog::WindowProc(uMsg, wParam, lParam);
}

// Drives the page sequence. A finished step is first set to idle, and the next tick acts on its
// result, so a page change takes two ticks. While a step is running, only the progress bar is
// updated.
void CStatusDlg::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent;
    // The page methods can show a message box, which dispatches further ticks; the flag keeps them
    // from entering the sequence again.
    if (m_bInTimer)
        return;
    m_bInTimer = TRUE;
    if (m_dwThreadStatus == THREAD_STATUS_FINISHED) {
        m_dwThreadStatus = THREAD_STATUS_IDLE;
    } else if (m_dwThreadStatus == THREAD_STATUS_IDLE) {
        DWORD dwState = m_dwState;
        switch (dwState) {
        case STATE_COMPRESS:
            SetupForCompletion();
            break;
        case STATE_EXTRACT:
            // Only a result of exactly TRUE goes on to initialising, and extract-only runs finish
            // here even on success.
            if (m_bStepResult == TRUE && !(m_pSetupParms->dwSetupConfig & (EXTRACT_ONLY | MUP_EXTRACT)))
                SetupForInitialize(FALSE);
            else
                SetupForCompletion();
            break;
        case STATE_INITIALIZING:
            if (m_bStepResult == TRUE) {
                SetupForPreInstallUninstallOrRemoveAndUpgrade();
            } else {
                LOG_SCOPE("CStatusDlg::OnTimer : STATE_INITIALIZING");
                SetupForCompletion();
            }
            break;
        case STATE_REMOVE:
        case STATE_INSTALL_UPGRADE_REINSTALL: {
            LOG_SCOPE("CStatusDlg::OnTimer : STATE_INSTALL_UPGRADE_REINSTALL || STATE_REMOVE");
            SetupForCompletion();
            break;
        }
        default:
            break;
        }
        // A close that came during the step is carried out now that nothing runs.
        if (m_bCloseDeferred && !WorkerBusy() && m_hWnd != NULL) {
            // Cleared before OnOK, so the request is carried out once. If the tick above started a
            // new step, the worker is busy again and the request stays pending.
            m_bCloseDeferred = FALSE;
            if (m_dwState == STATE_AWAIT_CHOICE || m_dwState == STATE_COMPLETION)
                OnOK();
        }
    }
    m_nProgBarPos = m_pSetupParms->m_ProgBarData.GetNextProgBarPos();
    // The bar is repainted on every tick that gets this far, whatever the thread status.
    m_ProgressBar.SetPos(PROGBAR_MAX, m_nProgBarPos);
    m_bInTimer = FALSE;
}

int CStatusDlg::OnEraseBkgnd(HDC hdc)
{
    RECT rc = {};
    GetClientRect(&rc);
    HBRUSH hBrush = CreateSolidBrush(kDialogBackground);
    HGDIOBJ hOld = SelectObject(hdc, hBrush);
    BOOL bResult = PatBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
    // The brush must be out of the device context before it is deleted.
    SelectObject(hdc, hOld);
    DeleteObject(hBrush);
    // A nonzero result tells the system that the background has been erased.
    return bResult;
}

HBRUSH CStatusDlg::OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor)
{
    (void)hWndCtl;
    // The text background is given the brush's colour, so the text does not stand in boxes of
    // another shade.
    if (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX || nCtlColor == CTLCOLOR_STATIC)
        SetBkColor(hdc, kControlBackground);
    return m_brBackground;
}

BOOL CStatusDlg::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem)
{
    // Only the banner is drawn by this dialog; FALSE reports other controls as not handled.
    if (nIDCtl != IDC_STATUS_BANNER)
        return FALSE;
    m_Picture.DrawItem(pItem);
    return TRUE;
}
