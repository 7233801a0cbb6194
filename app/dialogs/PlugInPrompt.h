// The plug-in prompt: asks the user to plug the device in and looks twice a second whether one of
// the candidate devices has become present; it closes by itself (IDOK) when one has.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CDialog.h"
#include "framework/CStringList.h"

// TRUE when a present device has this bus type and device ID (the install engine's device lookup).
typedef BOOL (*PFN_IS_DEVICE_PRESENT)(const CString& csBusTypeAndDeviceID);

constexpr UINT_PTR PLUGIN_PROMPT_TIMER = 150;
constexpr UINT PLUGIN_PROMPT_TIMER_MS = 500;
// The pause after a find, so that the device can settle before the install goes on.
constexpr DWORD PLUGIN_PROMPT_SETTLE_MS = 1000;

class USBDetectHW : public CDialog {
public:
    // pDeviceList: the candidates' csBusTypeAndDeviceID texts; read only, not owned.
    USBDetectHW(SETUP_PARMS* pSetupParms, const CStringList* pDeviceList, PFN_IS_DEVICE_PRESENT pfnIsPresent,
                CWnd* pParentWnd);

    CStatic m_stcPrompt;
    UINT_PTR m_nTimerID = 0;
    const CStringList* m_pDeviceList;
    SETUP_PARMS* m_pSetupParms;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    PFN_IS_DEVICE_PRESENT m_pfnIsPresent;
};
