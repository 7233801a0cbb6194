// CUninstall: the removal of a device's nodes (wave device, children, software components, the
// device) and of its driver-store package, and the test whether the device is gone.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"

namespace {

// Removes the present device of that ID through its class installer; FALSE when none was found
// or the removal failed. A restart it needs lands in *pbReboot.
BOOL RemoveByClassInstaller(const CString& csID, BOOL bBusFilter, BOOL* pbReboot)
{
    CDevNode node(csID.GetString(), bBusFilter, TRUE, NULL);
    BOOL bReboot = FALSE;
    const BOOL bRetVal = node.RemoveDeviceMethod1(&bReboot);
    if (bReboot)
        *pbReboot = TRUE;
    return bRetVal;
}

// Windows 10's device uninstall first, then the class installer when it did not succeed: both
// results go into *pbRetVal.
void RemoveByBestMethod(const CString& csID, BOOL* pbRetVal, BOOL* pbReboot)
{
    CDevNode node(csID.GetString(), TRUE, TRUE, NULL);
    BOOL bReboot = FALSE;
    BOOL bRemoved = FALSE;
    if (IsWindows10()) {
        bRemoved = node.RemoveDeviceMethod2(&bReboot);
        if (bReboot)
            *pbReboot = TRUE;
    }
    if (!bRemoved) {
        bReboot = FALSE;
        bRemoved = node.RemoveDeviceMethod1(&bReboot);
        if (bReboot)
            *pbReboot = TRUE;
    }
    *pbRetVal &= bRemoved;
}

} // namespace

BOOL CUninstall::RemoveDevice(_DEVICE_DATA* pDevice, BOOL* pbReboot)
{
    LOG_SCOPE("CUninstall :: RemoveDevice : %s", pDevice->csBusTypeAndDeviceID.GetString());
    BOOL bRetVal = TRUE;
    if (!pDevice->csWaveBusTypeAndDeviceID.IsEmpty()) {
        bRetVal = RemoveByClassInstaller(pDevice->csWaveBusTypeAndDeviceID, FALSE, pbReboot);
        _log.Line(bRetVal ? "SUCCESS RemoveWaveDevice : ID = %s" : "FAILED RemoveWaveDevice : ID = %s",
                  pDevice->csWaveBusTypeAndDeviceID.GetString());
    }
    for (const _CHILD_DEVICE_DATA& child : pDevice->ChildDevice) {
        if (child.csChildBusTypeAndDeviceID.IsEmpty())
            continue;
        bRetVal &= RemoveByClassInstaller(child.csChildBusTypeAndDeviceID, FALSE, pbReboot);
        _log.Line(bRetVal ? "SUCCESS RemoveChildDevice : ID = %s" : "FAILED RemoveChildDevice : ID = %s",
                  child.csChildBusTypeAndDeviceID.GetString());
    }
    const DWORD dwComponents = pDevice->dwExtensionCount < static_cast<DWORD>(DEVICE_DATA_EXTENSION_SLOTS)
                                   ? pDevice->dwExtensionCount
                                   : static_cast<DWORD>(DEVICE_DATA_EXTENSION_SLOTS);
    for (DWORD i = 0; i < dwComponents; ++i) {
        const _EXTENSION_INF_DATA& component = pDevice->ExtensionINF[i];
        RemoveByBestMethod(component.csComponentID, &bRetVal, pbReboot);
        BOOL bReboot = FALSE;
        m_DIFxUninstall.UninstallViaDifxApi(component.csExtensionINFFileName.GetString(), &bReboot);
        if (bReboot)
            *pbReboot = TRUE;
    }
    RemoveByBestMethod(pDevice->csBusTypeAndDeviceID, &bRetVal, pbReboot);
    BOOL bStoreReboot = FALSE;
    if (m_DIFxUninstall.UninstallViaDifxApi(pDevice->csEnumFileName.GetString(), &bStoreReboot)) {
        _log.Line("SUCCESS: Removed Drivers From Driver Store");
        bRetVal = TRUE;
    } else if (IsVistaOrGreater()) {
        // Without the store package's removal the run deletes the package's files itself.
        m_pSetupParms->dwSetupConfig |= CFG_UDF;
        _log.Failure("Didnt Find Difxapi.dll. Will do alternate uninstall");
    }
    if (bStoreReboot)
        *pbReboot = TRUE;
    _log.Line(bRetVal ? "SUCCESS RemoveEnumDevice : ID = %s" : "FAILED RemoveEnumDevice : ID = %s",
              pDevice->csBusTypeAndDeviceID.GetString());
    _log.Exit("CUninstall :: RemoveDevice : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CUninstall::TestIfUninstalledSuccessfull(_DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CUninstall :: TestIfUninstalledSuccessfull : csBusTypeAndDeviceID = %s, csDeviceDesc = %s",
              pDevice->csBusTypeAndDeviceID.GetString(), pDevice->csDeviceDesc.GetString());
    BOOL bRetVal = TRUE;
    if (pDevice->dwDeviceSetupMode != DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF) {
        CDevNode node(pDevice->csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL);
        CString csDesc;
        if (node.IsValid() && node.IsDeviceInstalled(TRUE) && node.GetDeviceDesc(csDesc) &&
            csDesc.CompareNoCase(pDevice->csDeviceDesc) == 0 && !(m_pSetupParms->dwSetupConfig & REBOOT_REQUIRED))
            bRetVal = FALSE;
    }
    _log.Exit("CUninstall :: TestIfUninstalledSuccessfull : bRetVal = %d", bRetVal);
    return bRetVal;
}
