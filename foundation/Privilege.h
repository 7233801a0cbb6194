// Switching one privilege of an access token on or off.
#pragma once

#include <windows.h>

// TRUE when the privilege was switched; FALSE when its name is unknown, the adjustment fails, or
// the token does not hold the privilege at all.
BOOL SetPrivilege(HANDLE hToken, LPCSTR pszPrivilege, BOOL bEnablePrivilege);
