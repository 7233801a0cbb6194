// Who runs: the user of the calling thread, and the account of a given process.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The user name of the calling thread into the caller's buffer (at least
// USER_NAME_BUFFER_SIZE bytes).
constexpr DWORD USER_NAME_BUFFER_SIZE = 260;
BOOL GetCurrentUserName(LPSTR pszCurUserName);

// The account (user and domain) that runs the process; S_OK, or E_FAIL when it cannot be read.
HRESULT GetProcessUserName(DWORD dwProcessId, CString& csUserName, CString& csDomainName);
// The account of an access token; both texts are emptied first. FALSE for a null token, an
// unreadable token or an account that cannot be named.
BOOL GetUserFromToken(HANDLE hToken, CString& csUserName, CString& csDomainName);
