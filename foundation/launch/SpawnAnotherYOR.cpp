// Starting another instance of the program. On 64-bit Windows file-system redirection is off
// for the calling thread while the instance is started, so a path in the system folder names the
// native file.
#include "foundation/launch/SpawnAnotherYOR.h"

#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/system/FsRedirection.h"
#include "framework/CString.h"

#include <shellapi.h>

namespace {

// Waits for the instance, at most SPAWNAPP_LONGEST_WAIT_MS, and reads its exit code.
DWORD WaitForInstance(CLogScope& log, HANDLE hProcess)
{
    // A timeout is only logged. The exit code is read either way, so a child that is still running
    // yields 259.
    if (WaitForSingleObject(hProcess, SPAWNAPP_LONGEST_WAIT_MS) == WAIT_TIMEOUT)
        log.Failure("Time Out - %d", static_cast<int>(SPAWNAPP_LONGEST_WAIT_MS));
    // The zero stands as the result if the exit code cannot be read.
    DWORD dwExitCode = 0;
    GetExitCodeProcess(hProcess, &dwExitCode);
    return dwExitCode;
}

} // namespace

// Tries the elevating shell call first on Vista and later, and falls back to a plain process
// creation when that fails. Both ways build the same result word, in which the success bit alone
// tells a started child with exit code 0 from no start at all.
DWORD SpawnAnotherYOR(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess)
{
    LOG_SCOPE("CSetupApp::SpawnAnotherYOR");
    _log.Detail("pszExeName=%s, pszCmdArg=%s, bWaitForProcess=%d", pszExeName != NULL ? pszExeName : "(null)",
                pszCmdArg != NULL ? pszCmdArg : "(null)", bWaitForProcess);
    DWORD dwRetVal = 0;
    CString csProgram = pszExeName;
    CString csArgs = pszCmdArg;
    // The 2 stands for the quotes added below, so the path itself may have at most 2597 characters
    // and the arguments 2599. A quote inside the path would end the quoted program name early.
    if (csProgram.IsEmpty() || csProgram.GetLength() + 2 > SPAWN_ANOTHER_YOR_MAX_TEXT ||
        csArgs.GetLength() > SPAWN_ANOTHER_YOR_MAX_TEXT || csProgram.Find('"') >= 0) {
        _log.Failure("No program, a text too long, or a program path with a double quote");
        _log.Exit("CSetupApp::SpawnAnotherYOR : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
        return dwRetVal;
    }
    int nLast = csProgram.ReverseFind('\\');
    // The trailing backslash is kept on purpose: "C:\a.exe" gives "C:\", the root, whereas "C:"
    // would mean the current folder of that drive.
    CString csWorkingDir = nLast >= 0 ? csProgram.Left(nLast + 1) : CString();
    LPCSTR pszWorkingDir = csWorkingDir.IsEmpty() ? NULL : csWorkingDir.GetString();
    CString csQuoted = "\"" + csProgram + "\"";

    // This object lives until the function returns, so its scope covers both start attempts and
    // the wait.
    CRedirectionOff redirectionOff;
    if (IsVistaOrGreater()) {
        _log.Detail("Trying to Spawn with ShellExecuteExA");
        SHELLEXECUTEINFOA sei = {};
        sei.cbSize = sizeof(sei);
        sei.fMask = SPAWNAPP_SHELL_EXECUTE_MASK;
        // This verb asks for elevation. If the user declines the prompt, the call fails and the
        // process creation below is tried.
        sei.lpVerb = "runas";
        sei.lpFile = csQuoted;
        sei.lpParameters = csArgs;
        sei.lpDirectory = pszWorkingDir;
        sei.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExA(&sei)) {
            CKernelHandle hProcess(sei.hProcess);
            // Without a process handle there is nothing to wait for, and the result is the success
            // bit alone.
            if (bWaitForProcess && hProcess.IsValid())
                dwRetVal = WaitForInstance(_log, hProcess.Get());
            dwRetVal |= RETVAL_SPAWNAPP_SUCCESS;
        } else {
            _log.Detail("Failed ShellExecuteExA : GetLastError() = %d", static_cast<int>(GetLastError()));
        }
    }
    // Before Vista dwRetVal is still 0 here, so this is the only way tried; after a successful
    // shell start it is skipped, which keeps the program from starting twice.
    if (!(dwRetVal & RETVAL_SPAWNAPP_SUCCESS)) {
        _log.Detail("Trying to Spawn with CreateProcessA");
        CString csCmdLine = csQuoted;
        if (pszCmdArg != NULL)
            csCmdLine += " " + csArgs;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (CreateProcessA(NULL, csCmdLine.GetBuffer(), NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL,
                           pszWorkingDir, &si, &pi)) {
            // Both handles are held until the wait is over. Closing them does not end a child that
            // is still running.
            CKernelHandle hProcess(pi.hProcess);
            CKernelHandle hThread(pi.hThread);
            if (bWaitForProcess)
                dwRetVal = WaitForInstance(_log, hProcess.Get());
            dwRetVal |= RETVAL_SPAWNAPP_SUCCESS;
        } else {
            _log.Failure("CreateProcessA failed : GetLastError() = %d", static_cast<int>(GetLastError()));
        }
    }
    // Shows the exit code without the success bit; 0 also appears when nobody waited or nothing
    // started.
    _log.Detail("dwRetVal & ~RETVAL_SPAWNAPP_SUCCESS = %X", static_cast<unsigned>(dwRetVal & ~RETVAL_SPAWNAPP_SUCCESS));
    _log.Exit("CSetupApp::SpawnAnotherYOR : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}
