// CFileUtils::SpawnApp: nearly every program that the installer starts goes through here. It
// picks one of five ways (a start at the next logon, the helper service, the desktop shell's
// token, the shell's execute call, a plain process creation), waits with an upper limit, and
// answers with a word that says whether the program started and carries its exit code.
#include "foundation/files/CFileUtils.h"

#include "foundation/launch/ChildWait.h"
#include "foundation/launch/LaunchServices.h"
#include "foundation/launch/ProgramStarter.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/OSVersion.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/core/SystemClock.h"
#include "foundation/system/SystemTools.h"

#include <climits>

namespace {

// Guards the "SWTM" loop against a switch reader that does not cut what it finds.
constexpr int SPAWNAPP_MAX_CLOSE_REQUESTS = 64;

const char* TextOrNull(LPCSTR psz) { return psz != NULL ? psz : "(null)"; }

// The exit code of the child (259 while it still runs); 0 when it cannot be read.
DWORD ReadExitCode(HANDLE hProcess)
{
    DWORD dwExitCode = 0;
    if (hProcess == NULL || !GetExitCodeProcess(hProcess, &dwExitCode))
        return 0;
    return dwExitCode;
}

// "Title,16" -> the title and message 16; "Title" alone -> message 0 (the system close
// command). FALSE when the number does not fit a message number.
BOOL ParseCloseRequest(const CString& csValue, CString& csTitle, UINT& uMessage)
{
    int nComma = csValue.Find(',');
    uMessage = 0;
    if (nComma < 0) {
        csTitle = csValue;
        return TRUE;
    }
    csTitle = csValue.Left(nComma);
    CString csNumber = csValue.Mid(nComma + 1);
    csNumber.Trim();
    ULONGLONG ullNumber = 0;
    for (int i = 0; i < csNumber.GetLength() && csNumber[i] >= '0' && csNumber[i] <= '9'; ++i) {
        ullNumber = ullNumber * 10 + static_cast<ULONGLONG>(csNumber[i] - '0');
        if (ullNumber > UINT_MAX)
            return FALSE;
    }
    uMessage = static_cast<UINT>(ullNumber);
    return TRUE;
}

// Step "SWTM": every window-close switch of the program text asks its window to close. The
// program text itself is not changed.
void SendCloseRequests(CLogScope& log, LPCSTR pszExeName)
{
    LAUNCH_SERVICES_TABLE& services = GetLaunchServices();
    if (services.pfnTakeSwitchValue == NULL) {
        log.Detail("No switch reader: window-close switches are not read");
        return;
    }
    CString csText = pszExeName;
    CString csValue;
    for (int i = 0; i < SPAWNAPP_MAX_CLOSE_REQUESTS &&
                    services.pfnTakeSwitchValue(csText, SPAWNAPP_CLOSE_WINDOW_SWITCH, csValue);
         ++i) {
        _CLOSE_APP_WINDOW_DATA closeData;
        UINT uMessage = 0;
        if (!ParseCloseRequest(csValue, closeData.csAppName, uMessage)) {
            log.Failure("SWTM message number out of range : %s", csValue.GetString());
            continue;
        }
        closeData.uExitMsg = uMessage;
        closeData.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
        SendExitMsgToApp(&closeData);
    }
}

// The working folder: the program text up to and including its last backslash, without double
// quotes; empty when the text has no backslash.
CString GetWorkingFolder(const CString& csProgram)
{
    int nLast = csProgram.ReverseFind('\\');
    if (nLast < 0)
        return CString();
    CString csFolder = csProgram.Left(nLast + 1);
    csFolder.Remove('"');
    return csFolder;
}

// A folder text as the system calls take it: NULL for "no folder" (an empty text is refused).
LPCSTR FolderOrNull(const CString& csFolder) { return csFolder.IsEmpty() ? NULL : csFolder.GetString(); }

// The program text with its arguments: "program args", or the program alone.
CString JoinCommandLine(const CString& csProgram, LPCSTR pszCmdArg)
{
    CString csLine = csProgram;
    if (pszCmdArg != NULL) {
        csLine += " ";
        csLine += pszCmdArg;
    }
    return csLine;
}

// After a waited start: the self-deleting uninstaller copy may still be on its way out.
void WaitForZoze(CLogScope& log, CFileUtils& fileUtils)
{
    log.Detail("Waiting for ZOZE.EXE to exit..");
    ClockSleep(SPAWNAPP_ZOZE_POLL_MS);
    DWORD dwCounter = SPAWNAPP_ZOZE_COUNTER_START;
    for (int i = 0; i < SPAWNAPP_ZOZE_POLL_COUNT; ++i) {
        if (!fileUtils.IsProcessRunning(SPAWNAPP_ZOZE_PROCESS_NAME))
            return;
        ClockSleep(SPAWNAPP_ZOZE_POLL_MS);
        log.Detail("Waiting: IsProcessRunning(ZOZE.EXE) - %d", static_cast<int>(dwCounter));
        dwCounter += SPAWNAPP_ZOZE_POLL_MS;
    }
    log.Detail("Timeout: IsProcessRunning(ZOZE.EXE)");
}

} // namespace

DWORD CFileUtils::SpawnApp(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess,
                           BOOL bNoQuotes, DWORD dwStartAppTimeOut, int nShowCmd, DWORD dwFlags,
                           LPCSTR pszInstAppFN)
{
    LOG_SCOPE("CFileUtils::SpawnApp");
    _log.Detail("pszExeName = %s, pszCmdArg = %s", TextOrNull(pszExeName), TextOrNull(pszCmdArg));
    _log.Detail("bWaitForProcess = %d, dwStartAppTimeOut = %d, dwFlags = %d", bWaitForProcess,
                static_cast<int>(dwStartAppTimeOut), static_cast<int>(dwFlags));
    DWORD dwRetVal = 0;
    if (pszExeName == NULL || *pszExeName == '\0' || strlen(pszExeName) > SPAWNAPP_MAX_PROGRAM) {
        _log.Failure("No program, or a program text longer than %d characters", SPAWNAPP_MAX_PROGRAM);
        _log.Exit("CFileUtils::SpawnApp : dwRetVal = %d", static_cast<int>(dwRetVal));
        return dwRetVal;
    }
    ULONGLONG ullWaitLimitMs = 2ULL * dwStartAppTimeOut;
    if (ullWaitLimitMs == 0)
        ullWaitLimitMs = SPAWNAPP_LONGEST_WAIT_MS;

    // The working folder is named as both a 32-bit parent and a 64-bit child can enter it: the
    // system folder's own name, also for a tool named through "Sysnative", which a 64-bit child
    // cannot open; the program itself must be the native one, not its 32-bit copy (or nothing).
    CString csProgram = pszExeName;
    CString csWorkingDir = GetWorkingFolder(csProgram);
    MapToChildVisibleFolder(csWorkingDir);
    MapToNativeSystemFolder(csProgram);
    _log.Detail("csWorkingDir = %s", csWorkingDir.GetString());

    if (dwFlags & SPAWNAPP_FLAG_CLOSE_WINDOWS)
        SendCloseRequests(_log, pszExeName);

    if (!bNoQuotes)
        csProgram = "\"" + csProgram + "\"";
    BOOL bStarted = FALSE;

    if (IsVistaOrGreater()) {
        _log.Detail("szExeName = %s", csProgram.GetString());
        _log.Detail("pszCmdArg = %s", TextOrNull(pszCmdArg));

        if (dwFlags & SPAWNAPP_FLAG_RUN_ON_REBOOT) {
            _log.Detail("Trying to Spawn with RunOnReboot");
            if (!RunOnReboot(csProgram, pszCmdArg, pszInstAppFN)) {
                // The caller asked for a start after the restart; starting it now instead
                // could run it before what it waits for is in place.
                _log.Failure("RunOnReboot failed: the program is not started");
                _log.Exit("CFileUtils::SpawnApp : dwRetVal = %d", static_cast<int>(dwRetVal));
                return dwRetVal;
            }
            dwRetVal = SPAWNAPP_STARTED;
            bStarted = TRUE;
        }

        if (!bStarted && !(dwFlags & SPAWNAPP_FLAG_NOT_AS_LOGGED_ON_USER) &&
            (dwFlags & SPAWNAPP_FLAG_AS_LOGGED_ON_USER_MASK)) {
            LAUNCH_SERVICES_TABLE& services = GetLaunchServices();
            if (services.pfnRunAsLoggedOnUser != NULL &&
                services.pfnRunAsLoggedOnUser(csProgram, pszCmdArg, 0)) {
                dwRetVal = SPAWNAPP_STARTED;
                bStarted = TRUE;
            }
        }

        if (!bStarted && (dwFlags & SPAWNAPP_FLAG_AS_DESKTOP_USER)) {
            _log.Detail("Trying to Spawn with RunAsDesktopUser");
            // The program text is already quoted (or given as a whole command by the caller).
            CString csCmdLine = JoinCommandLine(csProgram, pszCmdArg);
            // Without a process record the child's handles are closed at once; no startup record
            // stands for an empty one.
            if (RunAsDesktopUser(NULL, csCmdLine, FolderOrNull(csWorkingDir), NULL, NULL)) {
                dwRetVal = SPAWNAPP_STARTED;
                bStarted = TRUE;
            }
        }

    }

    if (!bStarted) {
        PROGRAM_START start = {"open", csProgram, pszCmdArg, FolderOrNull(csWorkingDir), nShowCmd, TRUE,
                               IsVistaOrGreater(), bWaitForProcess ? 0 : SPAWNAPP_UNWAITED_START_PAUSE_MS,
                               SPAWNAPP_MAX_COMMAND_LINE};
        CKernelHandle hProcess;
        if (StartProgram(_log, start, hProcess)) {
            if (bWaitForProcess && hProcess.IsValid())
                WaitForChild(_log, hProcess.Get(), ullWaitLimitMs);
            dwRetVal = SPAWNAPP_STARTED | ReadExitCode(hProcess.Get());
            bStarted = TRUE;
        }
    }

    if (bWaitForProcess && (dwRetVal & SPAWNAPP_STARTED) && (dwFlags & SPAWNAPP_FLAG_WAIT_FOR_ZOZE))
        WaitForZoze(_log, *this);

    _log.Exit("CFileUtils::SpawnApp : dwRetVal = %d", static_cast<int>(dwRetVal));
    return dwRetVal;
}
