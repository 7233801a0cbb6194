// The shell's execute call, then a plain process creation: the way every launcher starts a program.
#include "foundation/launch/ProgramStarter.h"

#include "foundation/core/SystemClock.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"

#include <shellapi.h>

namespace {

// A failure here is logged only as a detail, since StartProgram can still go on to the process
// creation.
BOOL StartWithShell(CLogScope& log, const PROGRAM_START& start, CKernelHandle& hProcess)
{
    log.Detail("Trying to Spawn with ShellExecuteExA");
    SHELLEXECUTEINFOA sei = {};
    sei.cbSize = sizeof(sei);
    sei.fMask = SPAWNAPP_SHELL_EXECUTE_MASK;
    sei.lpVerb = start.pszVerb;
    sei.lpFile = start.csProgram;
    sei.lpParameters = start.pszArgs;
    sei.lpDirectory = start.pszWorkingDir;
    sei.nShow = start.nShowCmd;
    if (!ShellExecuteExA(&sei)) {
        log.Detail("Failed ShellExecuteExA : GetLastError() = %d", static_cast<int>(GetLastError()));
        return FALSE;
    }
    // The shell can succeed without giving a process handle, so a TRUE result does not promise a
    // handle to wait on.
    hProcess.Reset(sei.hProcess);
    return TRUE;
}

BOOL StartWithCreateProcess(CLogScope& log, const PROGRAM_START& start, CKernelHandle& hProcess)
{
    // The program text goes in as the caller quoted it. With no separate application name,
    // CreateProcessA finds the program in this line, so an unquoted path with spaces would be
    // tried piece by piece.
    CString csCmdLine = start.csProgram;
    if (start.pszArgs != NULL) {
        csCmdLine += " ";
        csCmdLine += start.pszArgs;
    }
    log.Detail("Trying to Spawn with CreateProcessA");
    log.Detail("szCmdLine = %s", csCmdLine.GetString());
    // The length counts the joining space: a 10-character program with 5 characters of arguments
    // makes 16. A line exactly at the limit still starts.
    if (csCmdLine.GetLength() > start.nMaxCommandLine) {
        log.Failure("Command line longer than %d characters", start.nMaxCommandLine);
        return FALSE;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    // Windows ignores wShowWindow unless this flag is set.
    if (start.bShowInCreate) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(start.nShowCmd);
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable command line, hence the local copy's buffer.
    if (!CreateProcessA(NULL, csCmdLine.GetBuffer(), NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL,
                        start.pszWorkingDir, &si, &pi)) {
        log.Failure("CreateProcessA failed : GetLastError() = %d", static_cast<int>(GetLastError()));
        return FALSE;
    }
    CKernelHandle hThread(pi.hThread);
    hProcess.Reset(pi.hProcess);
    return TRUE;
}

} // namespace

// The pause also comes after a failed shell attempt, but never after a successful one.
BOOL StartProgram(CLogScope& log, const PROGRAM_START& start, CKernelHandle& hProcess)
{
    if (start.bTryShell && StartWithShell(log, start, hProcess))
        return TRUE;
    if (start.dwPauseBeforeCreateMs != 0)
        ClockSleep(start.dwPauseBeforeCreateMs);
    return StartWithCreateProcess(log, start, hProcess);
}
