// Switching one privilege of an access token, as ending another user's process needs.
#include "foundation/Privilege.h"

BOOL SetPrivilege(HANDLE hToken, LPCSTR pszPrivilege, BOOL bEnablePrivilege)
{
    LUID luid;
    if (!LookupPrivilegeValueA(NULL, pszPrivilege, &luid))
        return FALSE;
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = luid;
    tp.Privileges[0].Attributes = bEnablePrivilege ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(hToken, FALSE, &tp, sizeof tp, NULL, NULL))
        return FALSE;
    // The call succeeds without switching a privilege the token does not hold.
    return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}
