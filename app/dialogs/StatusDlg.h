// The progress and result dialog, and the object that drives one install or uninstall run: with
// the window, each long step runs on a worker and the 400 ms timer moves the bar and turns the
// pages; without it (a silent run) RunSilent calls the same engine steps on the calling thread.
#pragma once

#include "app/dialogs/PictureCtrl.h"
#include "app/dialogs/ProgressBar.h"
#include "app/dialogs/StatusDlg0.h"
#include "framework/CDialog.h"
#include "framework/CListCtrl.h"

#include <string>

class CStatusDlg : public CStatusDlg0, public CDialog {
public:
    CStatusDlg(SETUP_PARMS* pSetupParms, CWnd* pParentWnd);
    ~CStatusDlg() override;

    INT_PTR DoModal() override;
    // The whole silent run; the window is never created.
    void RunSilent();

    CButton m_btnOK;
    CButton m_btnCancel;
    CButton m_btnRemove;
    CButton m_btnInstall;
    CStatic m_stcBody;
    CStatic m_stcTitle;
    CListCtrl m_lstDevices;
    HBRUSH m_brBackground;
    ProgressBar m_ProgressBar;
    SETUP_PARMS* m_pSetupParms;
    CPictureCtrl m_Picture;
    UINT_PTR m_nTimerID = 0;
    int m_nProgBarPos = 0;
    BOOL m_bInTimer = FALSE;
    DEVICE_INSTALL_INFO m_DeviceStatus;
    // A close request (Esc, shutdown) that came while a worker ran, carried out once it has ended.
    BOOL m_bCloseDeferred = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WORD wID, WORD wCode) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    int OnEraseBkgnd(HDC hdc) override;
    HBRUSH OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor) override;
    BOOL OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem) override;

private:
    void DoDataExchange();
    void RunStatusDlg();
    void SetupForCompress();
    void SetupForExtract();
    void SetupForInitialize(BOOL bFromInitDialog);
    void SetupForPreInstallUninstallOrRemoveAndUpgrade();
    void SetPreDeviceList();
    void SetupForInstallUninstallOrRemoveAndUpgrade();
    void SetupForCompletion();
    void EnableSystemClose(UINT uEnable);
    void OnRemoveChosen();
    void OnInstallChosen();

    // The work page: title and progress bar only, Close disabled.
    void ShowWorkPage(const std::wstring& title);
    // The confirmation layout: body and OK shown, no choices.
    void ShowConfirmation(const std::wstring& title, const std::wstring& body);
    void SetColumns(UINT uFirstHeading, int nFirstPercent, UINT uSecondHeading, int nSecondPercent);
    // One list row with its second-column text.
    void AddRow(const char* pszDesc, const std::wstring& text);
    // The csYORName override: the list shows that name alone with the last text.
    void ApplyNameOverride(const std::wstring& lastText, const char* pszLogText);
    void RepaintBanner();
    std::wstring Text(UINT uID) const;
    std::wstring ModeText(UINT uID, UINT uAppModeID) const;
    BOOL WorkerBusy() const { return m_dwThreadStatus != THREAD_STATUS_IDLE; }
};
