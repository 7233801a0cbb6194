// CFileUtils::RunAsDesktopUser: starts a program as the user who owns the desktop shell, so that
// a program started by the elevated installer runs with that user's ordinary rights.
#include "foundation/CFileUtils.h"

#include "foundation/LogScope.h"
#include "foundation/OwnedHandles.h"
#include "foundation/Privilege.h"

#include <vector>

namespace {

// Starts a program under the token of the desktop shell's owner instead of the caller's own.
// RunAsDesktopUser goes from the shell window to its process, to that process's token and to a
// primary copy of it, which CreateProcessWithTokenW then uses. Each step needs the result of the
// one before, and a failing step ends the call with FALSE. The helpers turn the caller's narrow
// texts and startup record into the wide forms this function takes.
typedef BOOL(WINAPI* PFN_CREATEPROCESSWITHTOKENW)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                   LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// What the duplicated shell token may do: it becomes the child's primary token.
constexpr DWORD DESKTOP_TOKEN_ACCESS = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                                       TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;

// A narrow text in UTF-16 (via the ANSI code page); an empty vector stands for NULL.
std::vector<WCHAR> ToWide(LPCSTR psz)
{
    std::vector<WCHAR> wide;
    if (psz == NULL)
        return wide;
    // The length -1 counts the terminator too, so an empty text becomes one element and stays
    // distinct from NULL, which gives an empty vector.
    int cch = MultiByteToWideChar(CP_ACP, 0, psz, -1, NULL, 0);
    if (cch <= 0)
        return wide;
    wide.resize(static_cast<size_t>(cch));
    MultiByteToWideChar(CP_ACP, 0, psz, -1, wide.data(), cch);
    return wide;
}

// The pointer is writable, as CreateProcessWithTokenW requires for the command line, and holds
// only while the vector is unchanged.
WCHAR* WideOrNull(std::vector<WCHAR>& wide) { return wide.empty() ? NULL : wide.data(); }

// The startup record of the caller in its wide form; the texts it points to stay in the vectors.
STARTUPINFOW ToWideStartupInfo(const STARTUPINFOA& si, std::vector<WCHAR>& desktop,
                               std::vector<WCHAR>& title)
{
    STARTUPINFOW siw = {};
    // The size is that of the wide record and is not copied from the caller's.
    siw.cb = sizeof(siw);
    desktop = ToWide(si.lpDesktop);
    title = ToWide(si.lpTitle);
    siw.lpDesktop = WideOrNull(desktop);
    siw.lpTitle = WideOrNull(title);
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
    HANDLE hRawToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &hRawToken)) {
        _log.Failure("OpenProcessToken failed");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CKernelHandle hOwnToken(hRawToken);
    // The privilege must be enabled before the process is created, so a token that lacks it ends
    // the call here.
    if (!SetPrivilege(hOwnToken.Get(), SE_INCREASE_QUOTA_NAME, TRUE)) {
        _log.Failure("AdjustTokenPrivileges failed");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    // The shell window belongs to the process whose user owns the desktop. There is none when no
    // shell is running, and then no user to start the program as.
    HWND hShellWnd = GetShellWindow();
    if (hShellWnd == NULL) {
        _log.Failure("No desktop shell is present");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    // Zero marks failure: the value stays 0 when the window's process cannot be determined.
    DWORD dwShellPid = 0;
    GetWindowThreadProcessId(hShellWnd, &dwShellPid);
    if (dwShellPid == 0) {
        _log.Failure("Unable to get PID of desktop shell");
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    // Opening a process's token needs query access to the process.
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
    // The shell's token was opened for duplication only. The new process needs a primary token
    // with the wider rights of DESKTOP_TOKEN_ACCESS, so a copy is made with them.
    if (!DuplicateTokenEx(hShellToken.Get(), DESKTOP_TOKEN_ACCESS, NULL, SecurityImpersonation,
                          TokenPrimary, &hRawPrimary)) {
        _log.Failure("DuplicateTokenEx failed: GetLastError() = %d", static_cast<int>(GetLastError()));
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CKernelHandle hPrimaryToken(hRawPrimary);

    HMODULE hAdvapi = LoadLibraryA("Advapi32.dll");
    CLibraryHandle advapi(hAdvapi);
    // The function is looked up at run time, so the program still loads on a Windows without it;
    // there the call just returns FALSE.
    PFN_CREATEPROCESSWITHTOKENW pfnCreateProcessWithTokenW =
        advapi.IsValid() ? reinterpret_cast<PFN_CREATEPROCESSWITHTOKENW>(
                               GetProcAddress(advapi.Get(), "CreateProcessWithTokenW"))
                         : NULL;
    if (pfnCreateProcessWithTokenW == NULL) {
        _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    // These vectors own the texts that the call below points to, so they must live until it
    // returns.
    std::vector<WCHAR> application = ToWide(pszApplication);
    std::vector<WCHAR> commandLine = ToWide(pszCommandLine);
    std::vector<WCHAR> currentDir = ToWide(pszCurrentDir);
    std::vector<WCHAR> desktop;
    std::vector<WCHAR> title;
    // Without a startup record from the caller, an empty one gives the defaults: no desktop, no
    // title and no flags.
    STARTUPINFOA siEmpty = {};
    siEmpty.cb = sizeof(siEmpty);
    STARTUPINFOW siw = ToWideStartupInfo(pStartupInfo != NULL ? *pStartupInfo : siEmpty, desktop, title);
    PROCESS_INFORMATION piLocal = {};
    // A caller that passes pProcessInfo receives both handles and has to close them. Otherwise the
    // local record takes them.
    PROCESS_INFORMATION* pPi = pProcessInfo != NULL ? pProcessInfo : &piLocal;
    // No logon flags means the user's profile is not loaded, and the NULL environment lets Windows
    // build one for the token's user rather than hand down the installer's.
    if (!pfnCreateProcessWithTokenW(hPrimaryToken.Get(), 0, WideOrNull(application),
                                    WideOrNull(commandLine), 0, NULL, WideOrNull(currentDir), &siw,
                                    pPi)) {
        _log.Failure("CreateProcessWithTokenW failed: GetLastError() = %d", static_cast<int>(GetLastError()));
    } else {
        bRetVal = TRUE;
        // Closing the handles does not end the program; it runs on without them.
        if (pPi == &piLocal) {
            CloseHandle(piLocal.hThread);
            CloseHandle(piLocal.hProcess);
        }
    }
    // TRUE means that the program was started, not that it has finished or succeeded.
    _log.Exit("RunAsDesktopUser : bRetVal = %d", bRetVal);
    return bRetVal;
}
