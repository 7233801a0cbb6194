// USB selective suspend, switched in the device's instance keys under Enum\USB.
#include "device/audio/CSetupAudio.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

namespace {

// The device ID's text that names its USB device keys: upper case, cut before "&MI_".
CString USBDeviceKeyText(LPCSTR pszDeviceID)
{
    CString csID(pszDeviceID);
    csID.MakeUpper();
    int iMark = csID.Find(USB_INTERFACE_MARK);
    return iMark >= 0 ? csID.Left(iMark) : csID;
}

// One instance's "Device Parameters": the value written or deleted. A key that is not there is
// not created, and a key the deletion leaves empty stays (it belongs to the device).
BOOL SwitchInstance(const CString& csInstanceKey, BOOL bEnable)
{
    CString csParameters = csInstanceKey + "\\" USB_DEVICE_PARAMETERS_KEY;
    CRegKeyHandle key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, csParameters, 0, KEY_SET_VALUE | GetRunningProgramView(), key.Receive()) !=
        ERROR_SUCCESS)
        return FALSE;
    if (bEnable) {
        DWORD dwOne = 1;
        return RegSetValueExA(key.Get(), USB_SELECTIVE_SUSPEND_VALUE, 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&dwOne), sizeof dwOne) == ERROR_SUCCESS;
    }
    return RegDeleteValueA(key.Get(), USB_SELECTIVE_SUSPEND_VALUE) == ERROR_SUCCESS;
}

} // namespace

BOOL IsUSBDeviceKeyOf(LPCSTR pszKeyName, LPCSTR pszDeviceID)
{
    CString csID = USBDeviceKeyText(pszDeviceID);
    if (csID.IsEmpty())
        return FALSE;
    CString csKey(pszKeyName);
    csKey.MakeUpper();
    if (csKey == csID)
        return TRUE;
    // A longer product ID ("PID_01011" for "PID_0101") is another device.
    return csKey.GetLength() > csID.GetLength() && csKey.Left(csID.GetLength()) == csID &&
           csKey.Mid(csID.GetLength()).Find(USB_INTERFACE_MARK) == 0;
}

BOOL CSetupAudio::SetUSBSelectiveSuspendEnabled(const _DEVICE_DATA* pDeviceData, BOOL bEnable)
{
    LOG_SCOPE("CSetupAudio::SetUSBSelectiveSuspendEnabled : bSetSelectiveSuspendEnabled = %d\n",
              bEnable);
    BOOL bRetVal = FALSE;
    if (pDeviceData == NULL) {
        _log.Failure("CSetupAudio::SetUSBSelectiveSuspendEnabled : no device\n");
        _log.Exit("CSetupAudio::SetUSBSelectiveSuspendEnabled : bRetVal = %d\n", bRetVal);
        return bRetVal;
    }
    _log.Line("csBusType = %s, csDeviceID = %s\n", pDeviceData->csBusType.GetString(),
              pDeviceData->csDeviceID.GetString());
    if (pDeviceData->csBusType.CompareNoCase("USB") != 0) {
        _log.Exit("CSetupAudio::SetUSBSelectiveSuspendEnabled : bRetVal = %d\n", bRetVal);
        return bRetVal;
    }
    // An empty ID would name every USB device of the machine.
    if (USBDeviceKeyText(pDeviceData->csDeviceID).IsEmpty()) {
        _log.Failure("CSetupAudio::SetUSBSelectiveSuspendEnabled : no device ID, nothing changed\n");
        _log.Exit("CSetupAudio::SetUSBSelectiveSuspendEnabled : bRetVal = %d\n", bRetVal);
        return bRetVal;
    }

    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    CStringList cslDevices;
    registry.GetSubKeyList(USB_ENUM_KEY, cslDevices);
    for (POSITION pos = cslDevices.GetHeadPosition(); pos != NULL;) {
        const CString& csDevice = cslDevices.GetNext(pos);
        if (!IsUSBDeviceKeyOf(csDevice, pDeviceData->csDeviceID))
            continue;
        CString csDeviceKey = CString(USB_ENUM_KEY "\\") + csDevice;
        CStringList cslInstances;
        registry.GetSubKeyList(csDeviceKey, cslInstances);
        for (POSITION posInstance = cslInstances.GetHeadPosition(); posInstance != NULL;) {
            if (SwitchInstance(csDeviceKey + "\\" + cslInstances.GetNext(posInstance), bEnable))
                bRetVal = TRUE;
        }
    }
    _log.Exit("CSetupAudio::SetUSBSelectiveSuspendEnabled : bRetVal = %d\n", bRetVal);
    return bRetVal;
}
