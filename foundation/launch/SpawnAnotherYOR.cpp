// Starting another instance of the program. On 64-bit Windows file-system redirection is off
// for the calling thread while the instance is started, so a path in the system folder names the
// native file.
#include "foundation/launch/SpawnAnotherYOR.h"

#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/launch/ProgramStarter.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/system/FsRedirection.h"
#include "framework/CString.h"

namespace {

// Waits for the instance, at most SPAWNAPP_LONGEST_WAIT_MS, and reads its exit code.
DWORD WaitForInstance(CLogScope& log, HANDLE hProcess)
{
    if (WaitForSingleObject(hProcess, SPAWNAPP_LONGEST_WAIT_MS) == WAIT_TIMEOUT)
        log.Failure("Time Out - %d", static_cast<int>(SPAWNAPP_LONGEST_WAIT_MS));
    DWORD dwExitCode = 0;
    GetExitCodeProcess(hProcess, &dwExitCode);
    return dwExitCode;
}

} // namespace

DWORD SpawnAnotherYOR(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess)
{
    LOG_SCOPE("CSetupApp::SpawnAnotherYOR");
    _log.Detail("pszExeName=%s, pszCmdArg=%s, bWaitForProcess=%d", pszExeName != NULL ? pszExeName : "(null)",
                pszCmdArg != NULL ? pszCmdArg : "(null)", bWaitForProcess);
    DWORD dwRetVal = 0;
    CString csProgram = pszExeName;
    CString csArgs = pszCmdArg;
    if (csProgram.IsEmpty() || csProgram.GetLength() + 2 > SPAWN_ANOTHER_YOR_MAX_TEXT ||
        csArgs.GetLength() > SPAWN_ANOTHER_YOR_MAX_TEXT || csProgram.Find('"') >= 0) {
        _log.Failure("No program, a text too long, or a program path with a double quote");
        _log.Exit("CSetupApp::SpawnAnotherYOR : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
        return dwRetVal;
    }
    int nLast = csProgram.ReverseFind('\\');
    CString csWorkingDir = nLast >= 0 ? csProgram.Left(nLast + 1) : CString();
    LPCSTR pszWorkingDir = csWorkingDir.IsEmpty() ? NULL : csWorkingDir.GetString();
    CString csQuoted = "\"" + csProgram + "\"";

    CRedirectionOff redirectionOff;
    PROGRAM_START start = {"runas", csQuoted, pszCmdArg != NULL ? csArgs.GetString() : NULL, pszWorkingDir,
                           SW_SHOWNORMAL, FALSE, IsVistaOrGreater(), 0,
                           SPAWN_ANOTHER_YOR_MAX_TEXT * 2 + 1};
    CKernelHandle hProcess;
    if (StartProgram(_log, start, hProcess)) {
        if (bWaitForProcess && hProcess.IsValid())
            dwRetVal = WaitForInstance(_log, hProcess.Get());
        dwRetVal |= RETVAL_SPAWNAPP_SUCCESS;
    }
    _log.Detail("dwRetVal & ~RETVAL_SPAWNAPP_SUCCESS = %X", static_cast<unsigned>(dwRetVal & ~RETVAL_SPAWNAPP_SUCCESS));
    _log.Exit("CSetupApp::SpawnAnotherYOR : dwRetVal = %X", static_cast<unsigned>(dwRetVal));
    return dwRetVal;
}
