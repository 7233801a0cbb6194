// CDevNode: the values and sub-keys of the device's driver (software) key, the key kept open for
// an INF section's registry entries, and the installed driver's version.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/setup/DeviceRecords.h"

namespace {

const HKEY NO_CLASS_DEVICE_KEY = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);

// The value's bytes into the buffer; 0 and *pdwSize 0 on any failure.
DWORD QueryValue(HKEY hKey, LPCSTR pszName, DWORD* pdwType, BYTE* pBuffer, DWORD* pdwSize)
{
    if (pdwSize == NULL) {
        return 0;
    }
    if (hKey == NULL || RegQueryValueExA(hKey, pszName, NULL, pdwType, pBuffer, pdwSize) != ERROR_SUCCESS) {
        *pdwSize = 0;
        return 0;
    }
    return *pdwSize;
}

DWORD EnumKeyNames(HKEY hKey, KStringList* pList)
{
    if (hKey != NULL) {
        char szName[DEVNODE_KEY_NAME_SIZE];
        for (DWORD dwIndex = 0; RegEnumKeyA(hKey, dwIndex, szName, sizeof szName) == ERROR_SUCCESS; ++dwIndex) {
            pList->Add(szName);
        }
    }
    return pList->GetCount();
}

// A sub-key of an open key; the handle stays empty when it cannot be opened.
void OpenSubKey(HKEY hKey, LPCSTR pszSubKey, REGSAM sam, CRegKeyHandle& subKey)
{
    if (hKey != NULL) {
        RegOpenKeyExA(hKey, pszSubKey, 0, sam, subKey.Receive());
    }
}

} // namespace

HKEY CDevNode::OpenDriverKey(REGSAM samDesired)
{
    if (!m_bFound) {
        return NULL;
    }
    HKEY hKey = GetDynamicApi()->KSetupDiOpenDevRegKey(m_hDevInfo, &m_DevInfoData, DICS_FLAG_GLOBAL, 0, DIREG_DRV,
                                                       samDesired);
    return hKey == NO_CLASS_DEVICE_KEY ? NULL : hKey;
}

DWORD CDevNode::GetDevRegValue(LPCSTR pszName, BYTE* pBuffer, DWORD* pdwSize)
{
    return GetDevRegValueEx(pszName, NULL, pBuffer, pdwSize);
}

DWORD CDevNode::GetDevRegValueEx(LPCSTR pszName, DWORD* pdwType, BYTE* pBuffer, DWORD* pdwSize)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_READ);
    return QueryValue(key.Get(), pszName, pdwType, pBuffer, pdwSize);
}

DWORD CDevNode::GetDevRegSubKeyValue(LPCSTR pszSubKey, LPCSTR pszName, BYTE* pBuffer, DWORD* pdwSize)
{
    return GetDevRegSubKeyValueEx(pszSubKey, pszName, NULL, pBuffer, pdwSize);
}

DWORD CDevNode::GetDevRegSubKeyValueEx(LPCSTR pszSubKey, LPCSTR pszName, DWORD* pdwType, BYTE* pBuffer,
                                       DWORD* pdwSize)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_READ);
    CRegKeyHandle subKey;
    OpenSubKey(key.Get(), pszSubKey, KEY_READ, subKey);
    return QueryValue(subKey.Get(), pszName, pdwType, pBuffer, pdwSize);
}

DWORD CDevNode::GetDevRegValueString(LPCSTR pszName, CString& csOut)
{
    // One byte more than the value may fill, so that a text without its zero still ends.
    char szText[DEVNODE_TEXT_SIZE + 1] = {};
    DWORD dwSize = DEVNODE_TEXT_SIZE;
    DWORD dwRead = GetDevRegValue(pszName, reinterpret_cast<BYTE*>(szText), &dwSize);
    if (dwRead != 0) {
        csOut = szText;
    }
    return dwRead;
}

BOOL CDevNode::SetDevRegValue(LPCSTR pszName, DWORD dwType, const BYTE* pData, DWORD dwSize)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_ALL_ACCESS);
    return key.IsOpen() && RegSetValueExA(key.Get(), pszName, 0, dwType, pData, dwSize) == ERROR_SUCCESS;
}

BOOL CDevNode::SetDevRegSubKeyValue(LPCSTR pszSubKey, LPCSTR pszName, DWORD dwType, const BYTE* pData,
                                    DWORD dwSize)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_ALL_ACCESS);
    CRegKeyHandle subKey;
    OpenSubKey(key.Get(), pszSubKey, KEY_ALL_ACCESS, subKey);
    return subKey.IsOpen() && RegSetValueExA(subKey.Get(), pszName, 0, dwType, pData, dwSize) == ERROR_SUCCESS;
}

DWORD CDevNode::EnumDevRegKeyNames(KStringList* pList)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_READ);
    return EnumKeyNames(key.Get(), pList);
}

DWORD CDevNode::EnumDevRegSubKeyNames(LPCSTR pszSubKey, KStringList* pList)
{
    CRegKeyHandle key;
    *key.Receive() = OpenDriverKey(KEY_READ);
    CRegKeyHandle subKey;
    OpenSubKey(key.Get(), pszSubKey, KEY_READ, subKey);
    return EnumKeyNames(subKey.Get(), pList);
}

HKEY CDevNode::RegOpenClassDeviceKey()
{
    LOG_SCOPE("CDevNode::RegOpenClassDeviceKey");
    CloseClassDeviceKey();
    HKEY hKey = OpenDriverKey(KEY_ALL_ACCESS);
    if (hKey != NULL) {
        m_hClassDeviceKey = hKey;
    }
    _log.Detail("m_hClassDeviceKey = %d", static_cast<int>(reinterpret_cast<INT_PTR>(m_hClassDeviceKey)));
    return m_hClassDeviceKey;
}

LONG CDevNode::CloseClassDeviceKey()
{
    if (m_hClassDeviceKey == NO_CLASS_DEVICE_KEY) {
        return -1;
    }
    LONG lResult = RegCloseKey(m_hClassDeviceKey);
    m_hClassDeviceKey = NO_CLASS_DEVICE_KEY;
    return lResult;
}

BOOL CDevNode::GetDriverVersion(DWORD adwVersion[4])
{
    for (int i = 0; i < 4; ++i) {
        adwVersion[i] = 0;
    }
    CString csVersion;
    if (GetDevRegValueString(DEVNODE_DRIVER_VERSION_VALUE, csVersion) == 0) {
        return FALSE;
    }
    // Any driver's INF writes this value: a part that is no number of 32 bits makes the whole
    // version unreadable rather than a number of its own making.
    return ParseDriverVersion(csVersion.GetString(), adwVersion);
}
