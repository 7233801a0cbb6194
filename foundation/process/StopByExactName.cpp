// Ending the processes of a stop list by exact executable name, through the Toolhelp snapshot.
#include "foundation/process/StopByExactName.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/process/ToolhelpApi.h"
#include "framework/CString.h"

#include <map>
#include <set>

namespace {

// The name as a process's executable name reads: the part after the last folder, upper-cased,
// ".EXE" added when it has no extension.
CString ExecutableBaseName(LPCSTR pszName)
{
    CString csName(pszName != NULL ? pszName : "");
    csName.Trim();
    const int nSlash = csName.ReverseFind('\\');
    if (nSlash >= 0)
        csName = csName.Mid(nSlash + 1);
    csName.MakeUpper();
    if (!csName.IsEmpty() && csName.Find('.') < 0)
        csName += ".EXE";
    return csName;
}

// This process and the processes it descends from, by the parent links of the snapshot.
std::set<DWORD> OwnLineage(const std::map<DWORD, DWORD>& parents)
{
    std::set<DWORD> lineage;
    for (DWORD dwPid = GetCurrentProcessId(); dwPid != 0 && lineage.insert(dwPid).second;) {
        const auto it = parents.find(dwPid);
        if (it == parents.end())
            break;
        dwPid = it->second;
    }
    return lineage;
}

// Ends the process and waits for it; TRUE when it ended within the limit.
BOOL EndAndAwait(DWORD dwPid, CLogScope& log)
{
    CKernelHandle hProcess(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, dwPid));
    if (!hProcess.IsValid() || !TerminateProcess(hProcess.Get(), KILLED_PROCESS_EXIT_CODE)) {
        log.Failure("process %lu cannot be ended, error = %lu", dwPid, GetLastError());
        return FALSE;
    }
    for (DWORD dwWaited = 0; WaitForSingleObject(hProcess.Get(), 0) == WAIT_TIMEOUT; dwWaited += EXIT_WAIT_STEP_MS) {
        if (dwWaited >= EXIT_WAIT_LIMIT_MS) {
            log.Failure("process %lu did not end within %lu ms", dwPid, EXIT_WAIT_LIMIT_MS);
            return FALSE;
        }
        ClockSleep(EXIT_WAIT_STEP_MS);
    }
    return TRUE;
}

} // namespace

int StopProcessesByExactName(LPCSTR pszName)
{
    const CString csName = ExecutableBaseName(pszName);
    LOG_SCOPE("StopProcessesByExactName : csName = %s", csName.GetString());
    int nEnded = 0;
    if (csName.IsEmpty()) {
        _log.Exit("StopProcessesByExactName : nEnded = %d", nEnded);
        return nEnded;
    }
    std::map<DWORD, DWORD> parents;
    std::map<DWORD, CString> matches;
    if (!WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
            parents[entry.th32ProcessID] = entry.th32ParentProcessID;
            if (ExecutableBaseName(csExeName) == csName)
                matches[entry.th32ProcessID] = csExeName;
            return FALSE;
        })) {
        _log.Failure("no process list, error = %lu: nothing stopped", GetLastError());
        _log.Exit("StopProcessesByExactName : nEnded = %d", nEnded);
        return nEnded;
    }
    const std::set<DWORD> lineage = OwnLineage(parents);
    for (const auto& match : matches) {
        if (lineage.count(match.first) != 0) {
            _log.Line("%s (process %lu) is this program or one it runs under: left running", match.second.GetString(),
                      match.first);
            continue;
        }
        if (EndAndAwait(match.first, _log)) {
            _log.Line("Stopped %s (process %lu)", match.second.GetString(), match.first);
            ++nEnded;
        }
    }
    _log.Exit("StopProcessesByExactName : nEnded = %d", nEnded);
    return nEnded;
}
