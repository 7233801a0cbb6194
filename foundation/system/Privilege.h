// Switching one privilege of an access token on or off.
#pragma once

#include <windows.h>

// TRUE when the privilege was switched; FALSE when its name is unknown, the adjustment fails, or
// the token does not hold the privilege at all.
BOOL SetPrivilege(HANDLE hToken, LPCSTR pszPrivilege, BOOL bEnablePrivilege);

// Switches the privilege on in this process's own token. *pbTokenOpened (when given) tells whether
// the token could be opened at all, so that a caller can name the step that failed.
BOOL EnableOwnProcessPrivilege(LPCSTR pszPrivilege, BOOL* pbTokenOpened = NULL);
