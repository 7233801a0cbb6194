// CSoftwareDevice: creating, installing and removing root-enumerated System-class devices. This
// source stands on the logger's deny list: its scopes write nothing.
#include "device/swdevice/SoftwareDevice.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DevNodeCodes.h"
#include "device/devnode/DeviceListWalk.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include <string.h>

#include <setupapi.h>

namespace {

// The System setup class; FALSE when the system does not name it.
BOOL GetSystemClassGuid(GUID* pGuid)
{
    DWORD dwRequired = 0;
    return GetDynamicApi()->KSetupDiClassGuidsFromName(SWDEVICE_CLASS_NAME, pGuid, 1, &dwRequired);
}

// "ROOT\<name>\<n>" with exactly this name (case-sensitive) and a non-empty instance number.
BOOL IsRootInstanceOf(LPCSTR pszInstanceId, const CString& csName)
{
    CString csId(pszInstanceId);
    int iFirst = csId.Find('\\');
    if (iFirst < 0 || csId.Left(iFirst).CompareNoCase(SWDEVICE_ENUMERATOR) != 0) {
        return FALSE;
    }
    CString csRest = csId.Mid(iFirst + 1);
    int iSecond = csRest.Find('\\');
    if (iSecond < 0) {
        return FALSE;
    }
    CString csNumber = csRest.Mid(iSecond + 1);
    return csRest.Left(iSecond).Compare(csName) == 0 && !csNumber.IsEmpty() && csNumber.Find('\\') < 0;
}

// Installs the first driver of the element's class-driver list whose description is the entry's;
// TRUE when the class installer installed it. *pbRegistered tells whether the device now exists.
BOOL InstallMatchingDriver(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData, const SFTDEVICE_INFO& entry,
                           BOOL* pbRegistered)
{
    CDynamicApi* pApi = GetDynamicApi();
    SP_DRVINFO_DATA_A driver;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        ZeroMemory(&driver, sizeof driver);
        driver.cbSize = sizeof driver;
        if (!pApi->KSetupDiEnumDriverInfo(hDevInfo, pData, SPDIT_CLASSDRIVER, dwIndex, &driver)) {
            return FALSE;
        }
        if (entry.csDeviceDesc.CompareNoCase(driver.Description) == 0) {
            break;
        }
    }
    SP_DEVINSTALL_PARAMS_A params;
    ZeroMemory(&params, sizeof params);
    params.cbSize = sizeof params;
    if (!pApi->KSetupDiGetDeviceInstallParams(hDevInfo, pData, &params)) {
        return FALSE;
    }
    params.Flags |= DI_QUIETINSTALL;
    if (!pApi->KSetupDiSetDeviceInstallParams(hDevInfo, pData, &params) ||
        !pApi->KSetupDiSetSelectedDevice(hDevInfo, pData) ||
        !pApi->KSetupDiSetSelectedDriver(hDevInfo, pData, &driver) ||
        !pApi->KSetupDiRegisterDeviceInfo(hDevInfo, pData, 0, NULL, NULL, NULL)) {
        return FALSE;
    }
    *pbRegistered = TRUE;
    return pApi->KSetupDiCallClassInstaller(DIF_INSTALLDEVICE, hDevInfo, pData);
}

} // namespace

BOOL CSoftwareDevice::IsRootEnumSoftwareDevice(const _DEVICE_DATA* pDevice)
{
    LOG_SCOPE("CSoftwareDevice::IsRootEnumSoftwareDevice");
    if (pDevice->csClassType.CompareNoCase(DEVICE_CLASS_TYPE_SYSTEM_SOFTWARE) != 0) {
        return FALSE;
    }
    for (LPCSTR pszBus : SWDEVICE_HARDWARE_BUSES) {
        if (pDevice->csBusType.CompareNoCase(pszBus) == 0) {
            return FALSE;
        }
    }
    return TRUE;
}

void CSoftwareDevice::InstallSoftwareDevices(CList<SFTDEVICE_INFO>* pDevices)
{
    LOG_SCOPE("CSoftwareDevice::InstallSoftwareDevices");
    POSITION pos = pDevices->GetHeadPosition();
    while (pos != NULL) {
        if (InstallSystemClassDevice(pDevices->GetNext(pos))) {
            ClockSleep(SWDEVICE_INSTALL_PAUSE_MS);
        }
    }
}

BOOL CSoftwareDevice::InstallSystemClassDevice(const SFTDEVICE_INFO& entry)
{
    LOG_SCOPE("CSoftwareDevice::InstallSystemClassDevice");
    // A record from a saved list may be empty; the driver path must name the INF whole.
    if (entry.csDeviceID.IsEmpty() || entry.csDeviceID.Find('\\') >= 0 || entry.csINFFileName.IsEmpty() ||
        entry.csINFFileName.GetLength() >= MAX_PATH) {
        return FALSE;
    }
    GUID guid;
    if (!GetSystemClassGuid(&guid)) {
        return FALSE;
    }
    CDynamicApi* pApi = GetDynamicApi();
    HDEVINFO hDevInfo = pApi->KSetupDiCreateDeviceInfoList(&guid, NULL);
    if (!IsDeviceListHandle(hDevInfo)) {
        return FALSE;
    }
    SP_DEVINFO_DATA data;
    ZeroMemory(&data, sizeof data);
    data.cbSize = sizeof data;
    if (!pApi->KSetupDiCreateDeviceInfo(hDevInfo, entry.csDeviceID.GetString(), &guid,
                                        entry.csDeviceDesc.GetString(), NULL,
                                        DICD_GENERATE_ID | DICD_INHERIT_CLASSDRVS, &data)) {
        pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
        return FALSE;
    }
    SP_DEVINSTALL_PARAMS_A params;
    ZeroMemory(&params, sizeof params);
    params.cbSize = sizeof params;
    pApi->KSetupDiGetDeviceInstallParams(hDevInfo, &data, &params);
    params.Flags = DI_ENUMSINGLEINF;
    lstrcpynA(params.DriverPath, entry.csINFFileName.GetString(), MAX_PATH);
    pApi->KSetupDiSetDeviceInstallParams(hDevInfo, &data, &params);

    BOOL bRetVal = FALSE;
    if (pApi->KSetupDiBuildDriverInfoList(hDevInfo, &data, SPDIT_CLASSDRIVER)) {
        BOOL bRegistered = FALSE;
        bRetVal = InstallMatchingDriver(hDevInfo, &data, entry, &bRegistered);
        // A device left without its driver would stay in the system and every retry would add one.
        if (bRegistered && !bRetVal) {
            pApi->KSetupDiCallClassInstaller(DIF_REMOVE, hDevInfo, &data);
        }
        pApi->KSetupDiDestroyDriverInfoList(hDevInfo, &data, SPDIT_CLASSDRIVER);
    }
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    return bRetVal;
}

BOOL CSoftwareDevice::RemoveSystemClassDevice(const CString& csInstanceIdText)
{
    LOG_SCOPE("CSoftwareDevice::RemoveSystemClassDevice");
    // Anything but one whole device name could reach devices the package never made.
    if (csInstanceIdText.IsEmpty() || csInstanceIdText.Find('\\') >= 0) {
        return FALSE;
    }
    GUID guid;
    if (!GetSystemClassGuid(&guid)) {
        return FALSE;
    }
    CDynamicApi* pApi = GetDynamicApi();
    HDEVINFO hDevInfo = pApi->KSetupDiGetClassDevs(&guid, NULL, NULL, DIGCF_PRESENT);
    if (!IsDeviceListHandle(hDevInfo)) {
        return FALSE;
    }
    BOOL bRetVal = FALSE;
    SP_DEVINFO_DATA data;
    WalkDeviceList(hDevInfo, &data, [&](SP_DEVINFO_DATA& element) {
        char szId[DEVNODE_ID_SIZE] = {};
        if (!pApi->KSetupDiGetDeviceInstanceId(hDevInfo, &element, szId, sizeof szId, NULL) ||
            !IsRootInstanceOf(szId, csInstanceIdText)) {
            return false;
        }
        if (pApi->KSetupDiSetSelectedDevice(hDevInfo, &element) &&
            pApi->KSetupDiRegisterDeviceInfo(hDevInfo, &element, 0, NULL, NULL, NULL) &&
            pApi->KSetupDiCallClassInstaller(DIF_REMOVE, hDevInfo, &element)) {
            // Once the device is gone some systems have no keys left to delete: that is done too.
            if (pApi->KSetupDiDeleteDevRegKey(hDevInfo, &element, DICS_FLAG_GLOBAL, 0xFFFFFFFF, DIREG_BOTH) ||
                GetLastError() == ERROR_NO_SUCH_DEVINST) {
                bRetVal = TRUE;
            }
        }
        return false;
    });
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    return bRetVal;
}

void CSoftwareDevice::RemoveSystemClassDeviceAndWait(const CString& csInstanceIdText, DWORD dwMilliseconds)
{
    LOG_SCOPE("CSoftwareDevice::RemoveSystemClassDeviceAndWait");
    if (RemoveSystemClassDevice(csInstanceIdText) && dwMilliseconds != 0) {
        ClockSleep(dwMilliseconds);
    }
}
