// Finding and terminating processes by executable name, through the process-status library or
// the Toolhelp snapshot. The calling process is never terminated, whatever its name, nor the
// launcher a copy of the program stands in for (RunLauncher.h).
#include "foundation/process/ProcessControl.h"

#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/process/PsapiLibrary.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/process/ToolhelpApi.h"

namespace {

constexpr DWORD PROCESS_NAME_BUFFER = 260;
// What reading a process's executable name needs; terminating is asked for only on a match.
constexpr DWORD PROCESS_NAME_QUERY_ACCESS = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

BOOL IsOwnProcess(DWORD dwProcessId) { return IsProcessOfThisRun(dwProcessId); }

} // namespace

BOOL KillThisGuy(CString csAppToTerminate)
{
    LOG_SCOPE("KillThisGuy : csAppToTerminate = %s", csAppToTerminate.GetString());
    csAppToTerminate.MakeUpper();
    BOOL bRetVal = FALSE;

    CPsapiLibrary psapi;
    LPCSTR pszMissing = psapi.LoadFor(PSAPI_ENUM_PROCESSES | PSAPI_ENUM_PROCESS_MODULES | PSAPI_GET_MODULE_BASE_NAME);
    if (pszMissing != NULL) {
        _log.Detail("%s", pszMissing);
        // Without the library at all, the Toolhelp walk does the job.
        if (!psapi.IsLoaded())
            bRetVal = KillThisGuyAlt(csAppToTerminate);
        _log.Exit("KillThisGuy : bRetVal = %d", bRetVal);
        return bRetVal;
    }

    DWORD dwIds[PSAPI_MAX_PROCESSES];
    DWORD dwProcesses = 0;
    psapi.ListProcessIds(dwIds, dwProcesses);
    for (DWORD i = 0; i < dwProcesses; ++i) {
        if (IsOwnProcess(dwIds[i]))
            continue;
        CKernelHandle hProcess(OpenProcess(PROCESS_NAME_QUERY_ACCESS, FALSE, dwIds[i]));
        // A name that cannot be read matches nothing (a stand-in name could match a request).
        char szProcessName[PROCESS_NAME_BUFFER] = "";
        if (!hProcess.IsValid() || psapi.GetImageName(hProcess.Get(), FALSE, szProcessName, sizeof szProcessName) == 0)
            continue;
        CString csProcessName(szProcessName);
        csProcessName.MakeUpper();
        if (csProcessName.IsEmpty() || csAppToTerminate.IsEmpty())
            continue;
        if (csProcessName.Find(csAppToTerminate) < 0 && csAppToTerminate.Find(csProcessName) < 0)
            continue;
        _log.Detail("Found App Running..attempting to stop it");
        DWORD dwExitCode = 0;
        if (!GetExitCodeProcess(hProcess.Get(), &dwExitCode))
            continue;
        CKernelHandle hMatch(OpenProcess(PROCESS_TERMINATE, FALSE, dwIds[i]));
        if (hMatch.IsValid() && TerminateProcess(hMatch.Get(), KILLED_PROCESS_EXIT_CODE))
            bRetVal = TRUE;
        else
            _log.Detail("FAILED : Failed to stop app : GetLastError() = %lu", GetLastError());
    }
    _log.Exit("KillThisGuy : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KillThisGuyAlt(CString csAppName)
{
    LOG_SCOPE("KillThisGuyAlt : csAppName = %s", csAppName.GetString());
    BOOL bRetVal = FALSE;
    if (!csAppName.IsEmpty()) {
        WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
            if (IsOwnProcess(entry.th32ProcessID) || csExeName.Find(csAppName) < 0)
                return FALSE;
            CKernelHandle hProcess(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
            if (!hProcess.IsValid())
                return FALSE;
            TerminateProcess(hProcess.Get(), KILLED_PROCESS_EXIT_CODE);
            bRetVal = TRUE;
            return TRUE;
        });
    }
    _log.Exit("KillThisGuyAlt : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL FindProcessID(CString& csAppName, DWORD* pdwProcessId)
{
    csAppName.MakeUpper();
    LOG_SCOPE("FindProcessID : csAppName = %s", csAppName.GetString());
    BOOL bRetVal = FALSE;
    if (!csAppName.IsEmpty()) {
        WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
            // The calling process is never the one to close.
            if (IsOwnProcess(entry.th32ProcessID) || csExeName.Find(csAppName) < 0)
                return FALSE;
            if (pdwProcessId != NULL)
                *pdwProcessId = entry.th32ProcessID;
            bRetVal = TRUE;
            return TRUE;
        });
    }
    _log.Exit("FindProcessID : bRetVal = %d", bRetVal);
    return bRetVal;
}
