// Reading and removing the outside abort request.
#include "device/AbortRequest.h"

#include "foundation/registry/RegistryViews.h"

namespace {

// Only the request's own key goes: its parent is HKLM "SOFTWARE", which is never left empty.
void DeleteKeyWhenEmpty()
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, 0, KEY_READ | GetRebootHandOverView(),
                      &hKey) != ERROR_SUCCESS)
        return;
    DWORD dwSubKeys = 0;
    DWORD dwValues = 0;
    LONG lRet = RegQueryInfoKeyA(hKey, NULL, NULL, NULL, &dwSubKeys, NULL, NULL, &dwValues, NULL,
                                 NULL, NULL, NULL);
    BOOL bOnlyDefault = dwValues == 1 &&
                        RegQueryValueExA(hKey, "", NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    if (lRet != ERROR_SUCCESS || dwSubKeys != 0 || (dwValues != 0 && !bOnlyDefault))
        return;

    // Deleting through the parent opened in the request's view keeps the deletion in that view on
    // systems without RegDeleteKeyEx.
    const char* pszName = strrchr(ABORT_REQUEST_KEY, '\\') + 1;
    CHAR szParent[sizeof ABORT_REQUEST_KEY];
    lstrcpynA(szParent, ABORT_REQUEST_KEY, (int)(pszName - ABORT_REQUEST_KEY));
    HKEY hParent = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, szParent, 0, KEY_READ | KEY_WRITE | GetRebootHandOverView(),
                      &hParent) != ERROR_SUCCESS)
        return;
    RegDeleteKeyA(hParent, pszName);
    RegCloseKey(hParent);
}

} // namespace

BOOL TakeAbortRequest()
{
    DWORD dwLastError = GetLastError();
    BOOL bRequested = FALSE;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ABORT_REQUEST_KEY, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | GetRebootHandOverView(), &hKey) == ERROR_SUCCESS) {
        BYTE abData[ABORT_REQUEST_MAX_BYTES];
        DWORD dwSize = sizeof abData;
        if (RegQueryValueExA(hKey, ABORT_REQUEST_VALUE, NULL, NULL, abData, &dwSize) ==
                ERROR_SUCCESS &&
            dwSize != 0) {
            bRequested = TRUE;
            RegDeleteValueA(hKey, ABORT_REQUEST_VALUE);
        }
        RegCloseKey(hKey);
    }
    if (bRequested)
        DeleteKeyWhenEmpty();
    SetLastError(dwLastError);
    return bRequested;
}
