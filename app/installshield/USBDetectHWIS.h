// The InstallShield-look plug-in page: asks the user to plug the product in and looks once a
// second whether one of the listed devices is present; it ends by itself with IDOK when one is.
// Cancel (button, close box, Esc) asks for confirmation first and then ends it with IDCANCEL.
#pragma once

#include "app/dialogs/PictureCtrl.h"
#include "app/installshield/ISPageLook.h"
#include "app/installshield/InstallShieldStruct.h"
#include "foundation/setup/DeviceRecords.h"
#include "framework/CDialog.h"
#include "framework/CList.h"

constexpr UINT_PTR IS_PLUGIN_PAGE_TIMER = 150;
constexpr UINT IS_PLUGIN_PAGE_TIMER_MS = 1000;

typedef CList<_DEVICE_DATA> IS_DEVICE_LIST;

class CUSBDetectHWIS : public CDialog {
public:
    // Both pointers are read only and not owned; of each device only csBusTypeAndDeviceID is read.
    CUSBDetectHWIS(INSTALLSHIELD_STRUCT* pISStruct, const IS_DEVICE_LIST* pDeviceList, CWnd* pParentWnd);

    CBoldFont m_fontBold;
    UINT_PTR m_nTimerID = 0;
    // While set (the exit confirmation is open, or a device was found) the ticks look for nothing.
    BOOL m_bHoldPolling = FALSE;
    const IS_DEVICE_LIST* m_pDeviceList;
    INSTALLSHIELD_STRUCT* m_pISStruct;
    CStatic m_stcWelcome;
    CStatic m_stcPlugIn;
    CPictureCtrl m_picBanner;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnCancel() override;
    BOOL OnPaint() override;
    HBRUSH OnCtlColor(HDC hdc, HWND hWndCtl, UINT nCtlColor) override;
    BOOL OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem) override;

private:
    void OnCancelButton();
};
