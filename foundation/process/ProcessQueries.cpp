// Process queries of the launcher: is a program running (by name, by exact path and user), and
// ending the processes that run a program from a given path.
#include "foundation/process/ProcessQueries.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/system/Privilege.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/process/PsapiLibrary.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/system/UserAccounts.h"

namespace {

// The exit code of a process ended by TerminateApp1.
constexpr UINT TERMINATE_APP_EXIT_CODE = 0xFFFFFFFF;
// The buffer of the account name handed out.
constexpr DWORD ACCOUNT_NAME_CHARS = 300;
constexpr DWORD ACCOUNT_TOKEN_USER_SIZE = 300;
// The name a process gets when its module cannot be read.
#define PROCESS_NAME_UNKNOWN "unknown"

// The full path of the process's executable; empty when it cannot be read.
CString GetProcessImagePath(const CPsapiLibrary& psapi, HANDLE hProcess)
{
    char szPath[MAX_PATH] = "";
    if (psapi.GetImageName(hProcess, TRUE, szPath, MAX_PATH) == 0)
        return CString();
    return CString(szPath);
}

// The fallback of IsProcessRunning: a snapshot entry whose executable name begins with the name.
BOOL IsProcessRunningBySnapshot(const CString& csUpperName)
{
    BOOL bFound = FALSE;
    WalkProcessSnapshot([&](const PROCESSENTRY32&, const CString& csExeName) {
        bFound = csExeName.Left(csUpperName.GetLength()) == csUpperName;
        return bFound;
    });
    return bFound;
}

} // namespace

LPCSTR GetProcessAccountName(HANDLE hProcess)
{
    // The text lives here until the next call on the same thread.
    static thread_local char s_szAccountName[ACCOUNT_NAME_CHARS];
    HANDLE hRawToken = NULL;
    if (!OpenProcessToken(hProcess != NULL ? hProcess : GetCurrentProcess(), TOKEN_QUERY, &hRawToken))
        return NULL;
    CKernelHandle hToken(hRawToken);
    // TOKEN_USER holds pointers: keep the buffer aligned for them.
    union {
        TOKEN_USER user;
        BYTE bytes[ACCOUNT_TOKEN_USER_SIZE];
    } tokenUser;
    DWORD dwSize = 0;
    if (!GetTokenInformation(hToken.Get(), TokenUser, &tokenUser, sizeof(tokenUser), &dwSize))
        return NULL;
    char szName[ACCOUNT_NAME_CHARS];
    char szDomain[ACCOUNT_NAME_CHARS];
    DWORD cchName = ACCOUNT_NAME_CHARS;
    DWORD cchDomain = ACCOUNT_NAME_CHARS;
    SID_NAME_USE use;
    if (!LookupAccountSidA(NULL, tokenUser.user.User.Sid, szName, &cchName, szDomain, &cchDomain, &use))
        return NULL;
    lstrcpynA(s_szAccountName, szName, ACCOUNT_NAME_CHARS);
    return s_szAccountName;
}

BOOL CFileUtils::IsProcessRunning(const CString& csFileName)
{
    LOG_SCOPE("CFileUtils::IsProcessRunning : csFileName = %s", csFileName.GetString());
    BOOL bRetVal = FALSE;
    CString csUpperName = csFileName;
    csUpperName.MakeUpper();
    // Every name contains the empty one, and every name begins with it.
    if (csUpperName.IsEmpty()) {
        _log.Exit("CFileUtils::IsProcessRunning : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    BOOL bFullPath = csUpperName.Find(':') >= 0;

    CPsapiLibrary psapi;
    if (psapi.LoadFor(PSAPI_ENUM_PROCESSES | PSAPI_ENUM_PROCESS_MODULES | PSAPI_GET_MODULE_BASE_NAME |
                      PSAPI_GET_MODULE_FILE_NAME_EX) == NULL) {
        DWORD dwIds[PSAPI_MAX_PROCESSES];
        DWORD dwCount = 0;
        if (psapi.ListProcessIds(dwIds, dwCount)) {
            for (DWORD i = 0; i < dwCount; ++i) {
                CKernelHandle hProcess(
                    OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwIds[i]));
                if (!hProcess.IsValid())
                    continue;
                char szProcessName[MAX_PATH] = "";
                if (psapi.GetImageName(hProcess.Get(), bFullPath, szProcessName, MAX_PATH) == 0)
                    lstrcpynA(szProcessName, PROCESS_NAME_UNKNOWN, MAX_PATH);
                CString csProcessName = szProcessName;
                csProcessName.MakeUpper();
                if (!csProcessName.IsEmpty() &&
                    (csProcessName.Find(csUpperName) >= 0 || csUpperName.Find(csProcessName) >= 0)) {
                    _log.Detail("Found Process Running : szProcessName = %s", csProcessName.GetString());
                    bRetVal = TRUE;
                }
            }
        }
    }
    if (!bRetVal)
        bRetVal = IsProcessRunningBySnapshot(csUpperName);
    _log.Exit("CFileUtils::IsProcessRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::IsAppRunning(LPCSTR pszFullPath)
{
    LOG_SCOPE("CFileUtils::IsAppRunning : pszFullPath = %s", pszFullPath != NULL ? pszFullPath : "");
    BOOL bRetVal = FALSE;
    char szCurrentUser[USER_NAME_BUFFER_SIZE] = "";
    GetCurrentUserName(szCurrentUser);
    _log.Detail("csCurrentUserName = %s", szCurrentUser);

    // The process-status library is only loaded once there is a process to look at, so that a
    // failed snapshot call's error is the one logged.
    CPsapiLibrary psapi;
    BOOL bAnyProcess = FALSE;
    BOOL bSnapshot = WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExe) {
        if (!bAnyProcess) {
            bAnyProcess = TRUE;
            psapi.Load();
        }
        if (csExe.Find(".EXE") < 0)
            return FALSE;
        CKernelHandle hProcess(
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
        if (!hProcess.IsValid())
            return FALSE;
        LPCSTR pszProcessUser = GetProcessAccountName(hProcess.Get());
        if (pszProcessUser == NULL)
            return FALSE;
        _log.Detail("csProcessUserName = %s", pszProcessUser);
        if (lstrcmpiA(pszProcessUser, szCurrentUser) != 0)
            return FALSE;
        CString csImagePath = GetProcessImagePath(psapi, hProcess.Get());
        if (pszFullPath != NULL && !csImagePath.IsEmpty() && csImagePath.CompareNoCase(pszFullPath) == 0)
            bRetVal = TRUE;
        return bRetVal;
    });
    if (!bSnapshot)
        _log.Failure("Failed CreateToolhelp32Snapshot: GetLastError = %d", static_cast<int>(GetLastError()));
    else if (!bAnyProcess)
        _log.Failure("Failed Process32First: GetLastError = %d", static_cast<int>(GetLastError()));
    _log.Exit("CFileUtils::IsAppRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::IsFullNameProcessRunning(const CString& csFileNamePath, HANDLE hProcess)
{
    LOG_SCOPE("CFileUtils::IsFullNameProcessRunning : csFileNamePath = %s", csFileNamePath.GetString());
    BOOL bRetVal = FALSE;
    CPsapiLibrary psapi;
    LPCSTR pszMissing = psapi.LoadFor(PSAPI_ENUM_PROCESS_MODULES | PSAPI_GET_MODULE_FILE_NAME_EX);
    if (pszMissing != NULL) {
        _log.Failure("%s", pszMissing);
    } else {
        CString csTestAppWithPath = GetProcessImagePath(psapi, hProcess);
        _log.Detail("csTestAppWithPath = %s", csTestAppWithPath.GetString());
        if (!csTestAppWithPath.IsEmpty() && !csFileNamePath.IsEmpty() &&
            csTestAppWithPath.CompareNoCase(csFileNamePath) == 0) {
            _log.Detail("Found Process Running");
            bRetVal = TRUE;
        }
    }
    _log.Exit("CFileUtils::IsFullNameProcessRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::TerminateApp(const CString& csFileNamePath)
{
    LOG_SCOPE("CFileUtils::TerminateApp : csFileNamePath = %s", csFileNamePath.GetString());
    BOOL bRetVal = FALSE;
    CString csFileName = csFileNamePath.Mid(csFileNamePath.ReverseFind('\\') + 1);
    BOOL bSnapshot = WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString&) {
        // The program never ends itself (nor the launcher of its copy), whatever path it was asked about.
        if (!IsProcessOfThisRun(entry.th32ProcessID) && csFileName.CompareNoCase(entry.szExeFile) == 0 &&
            TerminateApp1(csFileNamePath, entry.th32ProcessID))
            bRetVal = TRUE;
        return FALSE;
    });
    if (!bSnapshot)
        _log.Failure("Failed CreateToolhelp32Snapshot: GetLastError = %d", static_cast<int>(GetLastError()));
    _log.Exit("CFileUtils::TerminateApp : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::TerminateApp1(const CString& csFileNamePath, DWORD dwProcessID)
{
    LOG_SCOPE("CFileUtils::TerminateApp1");
    _log.Detail("csFileNamePath = %s, dwProcessID = %d", csFileNamePath.GetString(), static_cast<int>(dwProcessID));
    BOOL bRetVal = FALSE;

    // The debug privilege lets us open processes of other accounts; it is switched on for this
    // thread only, on a token of its own when it has none yet.
    HANDLE hRawToken = NULL;
    BOOL bImpersonating = FALSE;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &hRawToken)) {
        if (GetLastError() != ERROR_NO_TOKEN) {
            _log.Failure("GetLastError() == ERROR_NO_TOKEN");
            _log.Exit("CFileUtils::TerminateApp1 : bRetVal = %d", bRetVal);
            return bRetVal;
        }
        if (!ImpersonateSelf(SecurityImpersonation)) {
            _log.Failure("!ImpersonateSelf");
            _log.Exit("CFileUtils::TerminateApp1 : bRetVal = %d", bRetVal);
            return bRetVal;
        }
        bImpersonating = TRUE;
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &hRawToken)) {
            _log.Failure("!OpenThreadToken");
            RevertToSelf();
            _log.Exit("CFileUtils::TerminateApp1 : bRetVal = %d", bRetVal);
            return bRetVal;
        }
    }
    CKernelHandle hToken(hRawToken);
    if (!SetPrivilege(hToken.Get(), SE_DEBUG_NAME, TRUE)) {
        _log.Failure("!SetPrivilege");
    } else {
        // Reading the executable's path first; the right to terminate only for a match.
        CKernelHandle hProcess(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessID));
        CKernelHandle hMatch;
        if (!hProcess.IsValid()) {
            _log.Failure("!OpenProcess");
        } else if (IsFullNameProcessRunning(csFileNamePath, hProcess.Get())) {
            hMatch.Reset(OpenProcess(PROCESS_TERMINATE, FALSE, dwProcessID));
            if (!hMatch.IsValid())
                _log.Failure("!OpenProcess");
        }
        SetPrivilege(hToken.Get(), SE_DEBUG_NAME, FALSE);
        if (hMatch.IsValid()) {
            if (TerminateProcess(hMatch.Get(), TERMINATE_APP_EXIT_CODE))
                bRetVal = TRUE;
            else
                _log.Failure("!TerminateProcess");
        }
    }
    // The thread's own token was only a vehicle for the privilege.
    if (bImpersonating)
        RevertToSelf();
    _log.Exit("CFileUtils::TerminateApp1 : bRetVal = %d", bRetVal);
    return bRetVal;
}
