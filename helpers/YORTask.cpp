// The scheduled task's program: started at every user's logon, it applies the HKCU registry
// writes that the installer queued under HKLM "SOFTWARE\YORTask\HKCU" to the logged-on user's
// own HKEY_CURRENT_USER and notes that in the user's "Status" value. While an uninstall is under
// way ("Uninstall" = "1") it applies nothing.
#include "foundation/registry/RegistryViews.h"
#include "foundation/task/YORTaskCodes.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kFieldSize = 1024;

// A queued text; "EMPTY" or a missing, other-typed or oversized value reads as absent.
bool ReadQueued(HKEY hQueue, const char* pszFormat, int n, char* pszOut)
{
    char szName[32];
    snprintf(szName, sizeof szName, pszFormat, n);
    DWORD dwType = 0;
    DWORD dwSize = kFieldSize - 1;
    if (RegQueryValueExA(hQueue, szName, NULL, &dwType, reinterpret_cast<BYTE*>(pszOut), &dwSize) != ERROR_SUCCESS ||
        dwType != REG_SZ) {
        return false;
    }
    pszOut[dwSize] = '\0';
    return strcmp(pszOut, YORTASK_EMPTY_FIELD) != 0;
}

bool IsUninstalling()
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, YORTASK_KEY, 0, KEY_READ | GetProgramOwnView(), &hKey) != ERROR_SUCCESS) {
        return false;
    }
    char szValue[16] = "";
    DWORD dwType = 0;
    DWORD dwSize = sizeof szValue - 1;
    bool bUninstall = RegQueryValueExA(hKey, YORTASK_UNINSTALL_VALUE, NULL, &dwType, reinterpret_cast<BYTE*>(szValue),
                                       &dwSize) == ERROR_SUCCESS &&
                      dwType == REG_SZ && szValue[0] == '1';
    RegCloseKey(hKey);
    return bUninstall;
}

// Applies item n; false when the queue ends before it.
bool ApplyItem(HKEY hQueue, int n)
{
    static char szKey[kFieldSize], szName[kFieldSize], szType[kFieldSize], szData[kFieldSize];
    char szProbe[kFieldSize];
    char szKeyName[32];
    snprintf(szKeyName, sizeof szKeyName, YORTASK_ITEM_KEY, n);
    DWORD dwSize = sizeof szProbe;
    if (RegQueryValueExA(hQueue, szKeyName, NULL, NULL, reinterpret_cast<BYTE*>(szProbe), &dwSize) != ERROR_SUCCESS) {
        return false;
    }
    if (!ReadQueued(hQueue, YORTASK_ITEM_KEY, n, szKey)) {
        return true;
    }
    const char* pszName = ReadQueued(hQueue, YORTASK_ITEM_NAME, n, szName) ? szName : NULL;
    bool bData = ReadQueued(hQueue, YORTASK_ITEM_DATA, n, szData);
    bool bDword = ReadQueued(hQueue, YORTASK_ITEM_TYPE, n, szType) && strcmp(szType, YORTASK_TYPE_DWORD) == 0;
    HKEY hUser = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, szKey, 0, NULL, 0, KEY_SET_VALUE | GetProgramOwnView(), NULL, &hUser, NULL) != ERROR_SUCCESS) {
        return true;
    }
    if (bDword) {
        DWORD dwValue = bData ? strtoul(szData, NULL, 10) : 0;
        RegSetValueExA(hUser, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    } else {
        const char* pszData = bData ? szData : "";
        RegSetValueExA(hUser, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszData),
                       static_cast<DWORD>(strlen(pszData) + 1));
    }
    RegCloseKey(hUser);
    return true;
}

} // namespace

int main()
{
    if (IsUninstalling()) {
        return 0;
    }
    HKEY hQueue = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, YORTASK_QUEUE_KEY, 0, KEY_READ | GetProgramOwnView(), &hQueue) == ERROR_SUCCESS) {
        for (int n = 1; n <= YORTASK_MAX_ITEMS && ApplyItem(hQueue, n); ++n) {
        }
        RegCloseKey(hQueue);
    }
    HKEY hStatus = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, YORTASK_KEY, 0, NULL, 0, KEY_SET_VALUE | GetProgramOwnView(), NULL, &hStatus, NULL) ==
        ERROR_SUCCESS) {
        RegSetValueExA(hStatus, YORTASK_STATUS_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 1);
        RegCloseKey(hStatus);
    }
    return 0;
}
