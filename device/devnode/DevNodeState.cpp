// CDevNode: disabling, enabling and resetting the device, and the tests of its state and of its
// installed driver.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include <cfgmgr32.h>

// Switches the found device on or off and answers questions about its condition. ChangeDeviceState
// builds a property-change request and has SetupAPI carry it out, and ResetDevice runs it twice
// with a pause. CheckDeviceState asks the configuration manager for the live status, whereas
// IsDeviceInstalled judges only by registry properties, so a disabled device can still count as
// installed.
BOOL CDevNode::ChangeDeviceState(BOOL bEnable)
{
    LOG_SCOPE("CDevNode::ChangeDeviceState : bEnable = %d", bEnable);
    BOOL bRetVal = FALSE;
    if (m_bFound) {
        SP_PROPCHANGE_PARAMS params;
        ZeroMemory(&params, sizeof params);
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        params.StateChange = bEnable ? DICS_ENABLE : DICS_DISABLE;
        // With this scope, profile 0 stands for the current hardware profile, so the change is not
        // made for all profiles.
        params.Scope = DICS_FLAG_CONFIGSPECIFIC;
        params.HwProfile = 0;
        CDynamicApi* pApi = GetDynamicApi();
        // The parameters must be attached to the element first, since the state change reads them
        // from there. The header is the structure's first member, so its address goes with the
        // size of the whole structure.
        bRetVal = pApi->KSetupDiSetClassInstallParams(m_hDevInfo, &m_DevInfoData, &params.ClassInstallHeader,
                                                      sizeof params) &&
                  pApi->KSetupDiChangeState(m_hDevInfo, &m_DevInfoData);
    }
    _log.Exit("CDevNode::ChangeDeviceState : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Blocks the calling thread for at least the pause of 1000 ms. Enabling is tried even if disabling
// failed, and neither result reaches the caller.
void CDevNode::ResetDevice()
{
    LOG_SCOPE("CDevNode::ResetDevice");
    ChangeDeviceState(FALSE);
    ClockSleep(DEVNODE_RESET_PAUSE_MS);
    ChangeDeviceState(TRUE);
}

BOOL CDevNode::CheckDeviceState(BOOL bCheckEnable)
{
    LOG_SCOPE("CDevNode::CheckDeviceState : bCheckEnable = %d", bCheckEnable);
    BOOL bEnabled = FALSE;
    if (m_bFound) {
        CDynamicApi* pApi = GetDynamicApi();
        SP_DEVINFO_LIST_DETAIL_DATA_A detail;
        ZeroMemory(&detail, sizeof detail);
        detail.cbSize = sizeof detail;
        // Zeroed first: some systems answer success without writing them.
        ULONG ulStatus = 0;
        ULONG ulProblem = 0;
        // The list detail comes first because it supplies the machine handle for the status query.
        // Any problem code counts as not enabled, which includes a device the user has disabled.
        if (pApi->KSetupDiGetDeviceInfoListDetail(m_hDevInfo, &detail) &&
            pApi->KCM_Get_DevInst_Status_Ex(&ulStatus, &ulProblem, m_DevInfoData.DevInst, 0,
                                            detail.RemoteMachineHandle) == CR_SUCCESS &&
            (ulStatus & DN_HAS_PROBLEM) == 0) {
            bEnabled = TRUE;
        }
    }
    // Both sides are reduced to true or false before comparing, so a bCheckEnable of 2 equals an
    // enabled state of 1. Without a found device or a readable status the state counts as not
    // enabled: asking with FALSE then answers TRUE.
    BOOL bRetVal = (bEnabled != FALSE) == (bCheckEnable != FALSE);
    _log.Exit("CDevNode::CheckDeviceState : bRetVal = %d", bRetVal);
    return bRetVal;
}

// A driver key and a class are both required. The manufacturer test can only turn a yes into a no,
// and an unreadable manufacturer leaves the yes standing.
BOOL CDevNode::IsDeviceInstalled(BOOL bCheckMfg)
{
    LOG_SCOPE("CDevNode::IsDeviceInstalled");
    BOOL bRetVal = FALSE;
    CString csDriverKey;
    CString csClass;
    if (GetDriverKey(csDriverKey)) {
        _log.Detail("GetDriverKey = %s", csDriverKey.GetString());
        if (GetClass(csClass)) {
            _log.Detail("GetClass = %s", csClass.GetString());
            bRetVal = csClass.CompareNoCase(DEVNODE_UNKNOWN_CLASS) != 0;
            CString csMfg;
            if (bRetVal && bCheckMfg && GetTextProperty(SPDRP_MFG, csMfg)) {
                _log.Detail("GetMfg = %s", csMfg.GetString());
                bRetVal = csMfg.CompareNoCase(DEVNODE_INBOX_MFG) != 0;
            }
        }
    }
    _log.Exit("CDevNode::IsDeviceInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}

// MatchesSearch returns this answer as its own, so a FALSE here would make the search pass over
// the device's remaining IDs too.
BOOL CDevNode::IsEnumDevice()
{
    LOG_SCOPE("CDevNode::IsEnumDevice");
    // The bus filter's hook: every PCI and USB device is accepted.
    BOOL bRetVal = TRUE;
    _log.Exit("CDevNode::IsEnumDevice : bRetVal = %d", bRetVal);
    return bRetVal;
}
