// CFileUtils::RunAsDesktopUser: starts a program as the user who owns the desktop shell, so that
// a program started by the elevated installer runs with that user's ordinary rights.
#include "foundation/files/CFileUtils.h"

#include "foundation/core/CAnsiToWide.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/system/Privilege.h"
#include "foundation/core/SystemExports.h"

namespace {

typedef BOOL(WINAPI* PFN_CREATEPROCESSWITHTOKENW)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                   LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// What the duplicated shell token may do: it becomes the child's primary token.
constexpr DWORD DESKTOP_TOKEN_ACCESS = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                                       TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;

// The UTF-16 copy, or NULL for a NULL text or one that could not be converted.
LPWSTR WideOrNull(LPCSTR psz, const CAnsiToWide& wide)
{
    // The copy is a buffer of its own, so the callee may write to it (the command line may be).
    return psz != NULL && wide.IsValid() ? const_cast<LPWSTR>(wide.Get()) : NULL;
}

// The startup record of the caller in its wide form; the texts it points to stay in the copies.
STARTUPINFOW ToWideStartupInfo(const STARTUPINFOA& si, const CAnsiToWide& desktop, const CAnsiToWide& title)
{
    STARTUPINFOW siw = {};
    siw.cb = sizeof(siw);
    siw.lpDesktop = WideOrNull(si.lpDesktop, desktop);
    siw.lpTitle = WideOrNull(si.lpTitle, title);
    siw.dwX = si.dwX;
    siw.dwY = si.dwY;
    siw.dwXSize = si.dwXSize;
    siw.dwYSize = si.dwYSize;
    siw.dwXCountChars = si.dwXCountChars;
    siw.dwYCountChars = si.dwYCountChars;
    siw.dwFillAttribute = si.dwFillAttribute;
    siw.dwFlags = si.dwFlags;
    siw.wShowWindow = si.wShowWindow;
    siw.hStdInput = si.hStdInput;
    siw.hStdOutput = si.hStdOutput;
    siw.hStdError = si.hStdError;
    return siw;
}

} // namespace

BOOL CFileUtils::RunAsDesktopUser(LPCSTR pszApplication, LPCSTR pszCommandLine,
                                  LPCSTR pszCurrentDir, STARTUPINFOA* pStartupInfo,
                                  PROCESS_INFORMATION* pProcessInfo)
{
    LOG_SCOPE("CFileUtils::RunAsDesktopUser");
    BOOL bRetVal = FALSE;

    // Starting a process with another token needs the quota privilege on our own token.
    BOOL bTokenOpened = FALSE;
    if (!EnableOwnProcessPrivilege(SE_INCREASE_QUOTA_NAME, &bTokenOpened)) {
        _log.Failure(bTokenOpened ? "AdjustTokenPrivileges failed" : "OpenProcessToken failed");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    HWND hShellWnd = GetShellWindow();
    if (hShellWnd == NULL) {
        _log.Failure("No desktop shell is present");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    DWORD dwShellPid = 0;
    GetWindowThreadProcessId(hShellWnd, &dwShellPid);
    if (dwShellPid == 0) {
        _log.Failure("Unable to get PID of desktop shell");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CKernelHandle hShellProcess(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwShellPid));
    if (!hShellProcess.IsValid()) {
        _log.Failure("OpenProcess failed: GetLastError() = %d", static_cast<int>(GetLastError()));
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    HANDLE hRawShellToken = NULL;
    if (!OpenProcessToken(hShellProcess.Get(), TOKEN_DUPLICATE, &hRawShellToken)) {
        _log.Failure("OpenProcessToken failed: GetLastError() = %d", static_cast<int>(GetLastError()));
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CKernelHandle hShellToken(hRawShellToken);
    HANDLE hRawPrimary = NULL;
    if (!DuplicateTokenEx(hShellToken.Get(), DESKTOP_TOKEN_ACCESS, NULL, SecurityImpersonation,
                          TokenPrimary, &hRawPrimary)) {
        _log.Failure("DuplicateTokenEx failed: GetLastError() = %d", static_cast<int>(GetLastError()));
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CKernelHandle hPrimaryToken(hRawPrimary);

    // Advapi32 is already loaded: this file's own token calls come from it.
    PFN_CREATEPROCESSWITHTOKENW pfnCreateProcessWithTokenW =
        GetSystemExportAs<PFN_CREATEPROCESSWITHTOKENW>("Advapi32.dll", "CreateProcessWithTokenW");
    if (pfnCreateProcessWithTokenW == NULL) {
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    CAnsiToWide application(pszApplication);
    CAnsiToWide commandLine(pszCommandLine);
    CAnsiToWide currentDir(pszCurrentDir);
    STARTUPINFOA siEmpty = {};
    siEmpty.cb = sizeof(siEmpty);
    const STARTUPINFOA& si = pStartupInfo != NULL ? *pStartupInfo : siEmpty;
    CAnsiToWide desktop(si.lpDesktop);
    CAnsiToWide title(si.lpTitle);
    STARTUPINFOW siw = ToWideStartupInfo(si, desktop, title);
    PROCESS_INFORMATION piLocal = {};
    PROCESS_INFORMATION* pPi = pProcessInfo != NULL ? pProcessInfo : &piLocal;
    if (!pfnCreateProcessWithTokenW(hPrimaryToken.Get(), 0, WideOrNull(pszApplication, application),
                                    WideOrNull(pszCommandLine, commandLine), 0, NULL,
                                    WideOrNull(pszCurrentDir, currentDir), &siw, pPi)) {
        _log.Failure("CreateProcessWithTokenW failed: GetLastError() = %d", static_cast<int>(GetLastError()));
    } else {
        bRetVal = TRUE;
        if (pPi == &piLocal) {
            CloseHandle(piLocal.hThread);
            CloseHandle(piLocal.hProcess);
        }
    }
    _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
    return bRetVal;
}
