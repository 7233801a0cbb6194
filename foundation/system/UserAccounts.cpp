// The current user's name and the accounts of running processes.
#include "foundation/system/UserAccounts.h"

#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"

#include <cstdio>

namespace {
// Finds account names for the calling thread, a process or an access token. GetProcessUserName
// opens the process and its token and hands the token to GetUserFromToken, which reads the user's
// SID and has the system translate it into a user and a domain name.
constexpr DWORD ACCOUNT_NAME_BUFFER = 256;
} // namespace

BOOL GetCurrentUserName(LPSTR pszCurUserName)
{
    LOG_SCOPE("GetCurrentUserName");
    BOOL bRetVal = FALSE;
    char szUserName[USER_NAME_BUFFER_SIZE];
    DWORD dwSize = sizeof szUserName;
    // The name is read into a local buffer first, so the caller's buffer stays untouched when the
    // call fails.
    if (pszCurUserName != NULL && GetUserNameA(szUserName, &dwSize)) {
        _log.Detail("pszCurUserName = %s", szUserName);
        lstrcpynA(pszCurUserName, szUserName, USER_NAME_BUFFER_SIZE);
        bRetVal = TRUE;
    }
    _log.Exit("GetCurrentUserName : bRetVal = %d", bRetVal);
    return bRetVal;
}

HRESULT GetProcessUserName(DWORD dwProcessId, CString& csUserName, CString& csDomainName)
{
    LOG_SCOPE("GetProcessUserName : dwProcessId = %lu", dwProcessId);
    // The failure code stands until the last step succeeds. The two texts are emptied only in
    // GetUserFromToken, so they keep their old contents when the process or token cannot be
    // opened.
    HRESULT hr = E_FAIL;
    CKernelHandle hProcess(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwProcessId));
    HANDLE hRawToken = NULL;
    if (hProcess.IsValid() && OpenProcessToken(hProcess.Get(), TOKEN_QUERY, &hRawToken)) {
        CKernelHandle hToken(hRawToken);
        if (GetUserFromToken(hToken.Get(), csUserName, csDomainName))
            hr = S_OK;
    }
    _log.Exit("GetProcessUserName : hr = 0x%lx", static_cast<unsigned long>(hr));
    return hr;
}

BOOL GetUserFromToken(HANDLE hToken, CString& csUserName, CString& csDomainName)
{
    LOG_SCOPE("GetUserFromToken");
    csUserName.Empty();
    csDomainName.Empty();
    BOOL bRetVal = FALSE;
    DWORD dwSize = 0;
    // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
    // giving the needed size in dwSize. Any other outcome ends the attempt.
    if (hToken != NULL && !GetTokenInformation(hToken, TokenUser, NULL, 0, &dwSize) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && dwSize > 0) {
        // The SID lies in the same block behind the TOKEN_USER that points to it, so the block
        // must stay allocated until the lookup is done.
        TOKEN_USER* pTokenUser = static_cast<TOKEN_USER*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwSize));
        if (pTokenUser != NULL) {
            if (GetTokenInformation(hToken, TokenUser, pTokenUser, dwSize, &dwSize)) {
                char szName[ACCOUNT_NAME_BUFFER], szDomain[ACCOUNT_NAME_BUFFER];
                DWORD dwName = ACCOUNT_NAME_BUFFER, dwDomain = ACCOUNT_NAME_BUFFER;
                SID_NAME_USE use;
                if (LookupAccountSidA(NULL, pTokenUser->User.Sid, szName, &dwName, szDomain, &dwDomain, &use)) {
                    printf("Current user is  %s\\%s\n", szDomain, szName);
                    csUserName = szName;
                    csDomainName = szDomain;
                    bRetVal = TRUE;
                } else if (GetLastError() != ERROR_NONE_MAPPED) {
                    // A SID without an account name (ERROR_NONE_MAPPED) is an ordinary outcome and
                    // is not printed.
                    printf("LookupAccountSid Error %lu\n", GetLastError());
                }
            }
            HeapFree(GetProcessHeap(), 0, pTokenUser);
        }
    }
    _log.Exit("GetUserFromToken : bRetVal = %d", bRetVal);
    return bRetVal;
}
