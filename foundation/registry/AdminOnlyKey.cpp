// Creating a key that only administrators and the system may change.
#include "foundation/registry/AdminOnlyKey.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/registry/CRegKeyHandle.h"

BOOL CreateAdminOnlyKey(HKEY hRoot, LPCSTR pszPath, REGSAM samView)
{
    CAdminOnlySecurity security(ADMIN_ONLY_KEY_SDDL);
    if (security.Get() == NULL || pszPath == NULL || pszPath[0] == '\0')
        return FALSE;
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = security.Get();
    CRegKeyHandle key;
    LONG lResult = RegCreateKeyExA(hRoot, pszPath, 0, NULL, REG_OPTION_NON_VOLATILE, WRITE_DAC | KEY_READ | samView,
                                   &sa, key.Receive(), NULL);
    // Set again in any case: a key that was there already may carry a looser list, which would let
    // others plant values.
    if (lResult == ERROR_SUCCESS)
        lResult = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, security.Get());
    SetLastError((DWORD)lResult);
    return lResult == ERROR_SUCCESS;
}
