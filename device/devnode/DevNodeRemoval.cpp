// CDevNode: removing the device, through its class installer or through the new-device library.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/MachineSensing.h"

// Removes the found device in one of three ways. RemoveDevice sends DIF_REMOVE to the class
// installer and drops the result; RemoveDeviceMethod1 sends the same request but reports success
// and derives the restart flag from the install parameters; RemoveDeviceMethod2 leaves both to
// KDiUninstallDevice. None of them clears m_bFound or releases the list, which stays with the node
// until Close.
void CDevNode::RemoveDevice()
{
    if (m_bFound) {
        GetDynamicApi()->KSetupDiCallClassInstaller(DIF_REMOVE, m_hDevInfo, &m_DevInfoData);
    }
}

// pbReboot must not be NULL: it is cleared before anything else, so it reads FALSE when no device
// was found or the removal failed.
BOOL CDevNode::RemoveDeviceMethod1(BOOL* pbReboot)
{
    LOG_SCOPE("CDevNode::RemoveDeviceMethod1");
    *pbReboot = FALSE;
    BOOL bRetVal = FALSE;
    if (m_bFound) {
        CDynamicApi* pApi = GetDynamicApi();
        bRetVal = pApi->KSetupDiCallClassInstaller(DIF_REMOVE, m_hDevInfo, &m_DevInfoData);
        if (bRetVal) {
            SP_DEVINSTALL_PARAMS_A params;
            ZeroMemory(&params, sizeof params);
            // SetupAPI checks cbSize to recognise the structure, so it must be set after the
            // zeroing and before the call.
            params.cbSize = sizeof params;
            // The driver-test environment takes no restart requests from a removal.
            if (pApi->KSetupDiGetDeviceInstallParams(m_hDevInfo, &m_DevInfoData, &params) &&
                !IsSpeedInstallation(SPEED_INSTALL_DETECT) && (params.Flags & DI_NEEDREBOOT) != 0) {
                *pbReboot = TRUE;
            }
        }
    }
    _log.Exit("CDevNode::RemoveDeviceMethod1 : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CDevNode::RemoveDeviceMethod2(BOOL* pbReboot)
{
    LOG_SCOPE("CDevNode::RemoveDeviceMethod2");
    *pbReboot = FALSE;
    BOOL bRetVal = FALSE;
    if (m_bFound) {
        bRetVal = GetDynamicApi()->KDiUninstallDevice(NULL, m_hDevInfo, &m_DevInfoData, 0, pbReboot);
    }
    _log.Exit("CDevNode::RemoveDeviceMethod2 : bRetVal = %d", bRetVal);
    return bRetVal;
}
