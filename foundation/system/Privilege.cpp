// Switching one privilege of an access token, as ending another user's process needs.
#include "foundation/system/Privilege.h"

#include "foundation/core/OwnedHandles.h"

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

BOOL EnableOwnProcessPrivilege(LPCSTR pszPrivilege, BOOL* pbTokenOpened)
{
    HANDLE hRawToken = NULL;
    BOOL bOpened = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hRawToken);
    if (pbTokenOpened != NULL)
        *pbTokenOpened = bOpened;
    if (!bOpened)
        return FALSE;
    CKernelHandle hToken(hRawToken);
    return SetPrivilege(hToken.Get(), pszPrivilege, TRUE);
}
