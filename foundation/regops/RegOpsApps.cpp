// The program lists of a pass: programs to stop (terminated directly or through the system's
// TASKKILL) and programs to start.
#include "foundation/regops/CRegOps.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/launch/ChildWait.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/regops/RegOpsEntries.h"
#include "foundation/system/SystemTools.h"

namespace {

// The system's TASKKILL for one process, by full path from the system folder; FALSE when the
// system folder cannot be read.
BOOL BuildTaskkillCommand(DWORD dwProcessId, CString& csCommand)
{
    CString csTool;
    CString csQuoted;
    if (!GetSystemToolPath(REGOPS_TASKKILL_TOOL, csTool) || !QuotePathArgument(csTool, csQuoted))
        return FALSE;
    CString csArgs;
    csArgs.Format(REGOPS_TASKKILL_ARGS, static_cast<int>(dwProcessId));
    csCommand = csQuoted + csArgs;
    return TRUE;
}

// Each entry of a program list, logged; those that apply in the mode go to act with their object
// (the value name in flags form, the value data in object form) and their flags.
void ForEachApplyingProgram(CLogScope& log, LPCSTR pszKey, REGSAM samView, DWORD dwDefaultFlags, DWORD dwMode,
                            const std::function<void(LPCSTR, DWORD)>& act)
{
    ForEachRegOpsEntry(pszKey, samView, dwDefaultFlags, [&](const REGOPS_ENTRY& entry) {
        log.Detail("dwFlags=%X, ksValueName=%s, ksValueData=%s", static_cast<unsigned>(entry.dwFlags), entry.pszName,
                   entry.pszData);
        if (entry.dwFlags & dwMode)
            act(entry.bFlagsForm ? entry.pszName : entry.pszData, entry.dwFlags);
    });
}

BOOL IsExistingFile(const CString& csPath)
{
    DWORD dwAttributes = GetFileAttributesA(csPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

CString QuoteLeadingProgramPath(LPCSTR pszCmdline)
{
    CString csCmdline = RegOpsText(pszCmdline);
    if (csCmdline.IsEmpty() || csCmdline[0] == '"' || csCmdline.Find(' ') < 0)
        return csCmdline;
    // Longest first: the system would try the shortest ("C:\Program.exe") first.
    for (int nEnd = csCmdline.GetLength(); nEnd > 0; --nEnd) {
        if (nEnd < csCmdline.GetLength() && csCmdline[nEnd] != ' ')
            continue;
        CString csProgram = csCmdline.Left(nEnd);
        if (csProgram.Find(' ') < 0)
            break;   // no blank left in the program part: the system reads it the same way
        if (IsExistingFile(csProgram))
            return "\"" + csProgram + "\"" + csCmdline.Mid(nEnd);
    }
    return csCmdline;
}

CString LeadingProgramOf(const CString& csCmdline)
{
    CString csProgram;
    if (!csCmdline.IsEmpty() && csCmdline[0] == '"') {
        const int nClose = csCmdline.Find('"', 1);
        csProgram = nClose > 1 ? csCmdline.Mid(1, nClose - 1) : CString();
    } else {
        const int nBlank = csCmdline.Find(' ');
        csProgram = nBlank < 0 ? csCmdline : csCmdline.Left(nBlank);
    }
    // A bare name is one of the system's programs.
    if (!csProgram.IsEmpty() && csProgram.FindOneOf("\\/:") < 0) {
        char szSystem[MAX_PATH] = "";
        const UINT cch = GetSystemDirectoryA(szSystem, MAX_PATH);
        csProgram = cch != 0 && cch < MAX_PATH ? CString(szSystem) + "\\" + csProgram : CString();
    }
    return csProgram;
}

void CRegOps::StopRequestedApps()
{
    LOG_SCOPE("CRegOps::StopRequestedApps");
    StopRequestedApps(REGOPS_KEY_KILL_APPS_1);
    StopRequestedApps(REGOPS_KEY_KILL_APPS_2);
    StopRequestedApps(REGOPS_KEY_KILL_APPS_3);
}

void CRegOps::StopRequestedApps(LPCSTR pszRegKey)
{
    LOG_SCOPE("CRegOps::StopRequestedApps : pszRegKey = %s", RegOpsText(pszRegKey));
    ForEachApplyingProgram(_log, ListKey(pszRegKey), m_samListView, REGOPS_DEFAULT_KILL_APPS, Mode(),
                           [&](LPCSTR pszObject, DWORD dwFlags) { StopTheApp(pszObject, dwFlags); });
}

BOOL CRegOps::StopTheApp(LPCSTR pszAppName, DWORD dwFlags)
{
    LOG_SCOPE("CRegOps::StopTheApp : pszAppName = %s, dwFlags = %X", RegOpsText(pszAppName),
              static_cast<unsigned>(dwFlags));
    BOOL bRetVal = FALSE;
    if (pszAppName == NULL || *pszAppName == '\0') {
        _log.Exit("CRegOps::StopTheApp : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    BOOL bAnyProcess = FALSE;
    BOOL bSnapshot = WalkProcessSnapshot([&](const PROCESSENTRY32& pe32, const CString&) -> BOOL {
        bAnyProcess = TRUE;
        _log.Detail("pe32.szExeFile = %s", pe32.szExeFile);
        if (lstrcmpiA(pe32.szExeFile, pszAppName) != 0)
            return FALSE;
        DWORD dwProcessId = (dwFlags & REGOPS_FLAG_PARENT_PROCESS) ? pe32.th32ParentProcessID : pe32.th32ProcessID;
        // The program that runs this pass (it may be the parent of what it stops) never stops
        // itself (nor the launcher of its copy), nor the system's idle process.
        if (IsProcessOfThisRun(dwProcessId) || dwProcessId == 0) {
            _log.Detail("Not stopping process %d", static_cast<int>(dwProcessId));
            return FALSE;
        }
        if (dwFlags & REGOPS_FLAG_TASKKILL) {
            CString csCommand;
            if (!BuildTaskkillCommand(dwProcessId, csCommand) || !StartTheApp(csCommand, dwFlags | REGOPS_FLAG_WAIT))
                _log.Detail("Failed StartTheApp");
            return FALSE;   // every matching process gets its own TASKKILL
        }
        // Ending it is all this step does: a process that refuses other access is still stopped.
        CKernelHandle hProcess(OpenProcess(PROCESS_TERMINATE, FALSE, dwProcessId));
        if (!hProcess.IsValid()) {
            _log.Detail("Failed OpenProcess GetLastError = %d", static_cast<int>(GetLastError()));
            return FALSE;
        }
        // A terminated program must not read as one that ended well.
        bRetVal = TerminateProcess(hProcess.Get(), KILLED_PROCESS_EXIT_CODE);
        if (!bRetVal)
            _log.Failure("Failed TerminateProcess GetLastError = %d", static_cast<int>(GetLastError()));
        return TRUE;
    });
    if (!bSnapshot)
        _log.Failure("Failed CreateToolhelp32Snapshot: GetLastError = %d", static_cast<int>(GetLastError()));
    else if (!bAnyProcess)
        _log.Failure("Failed Process32First: GetLastError = %d", static_cast<int>(GetLastError()));
    _log.Exit("CRegOps::StopTheApp : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CRegOps::StartRequestedApps()
{
    LOG_SCOPE("CRegOps::StartRequestedApps");
    StartRequestedApps(REGOPS_KEY_LAUNCH_APPS);
}

void CRegOps::StartRequestedApps(LPCSTR pszRegKey)
{
    LOG_SCOPE("CRegOps::StartRequestedApps : pszRegKey = %s", RegOpsText(pszRegKey));
    ForEachApplyingProgram(_log, ListKey(pszRegKey), m_samListView, REGOPS_DEFAULT_LAUNCH_APPS, Mode(),
                           [&](LPCSTR pszObject, DWORD dwFlags) { StartTheApp(pszObject, dwFlags); });
}

BOOL CRegOps::StartTheApp(LPCSTR pszCmdline, DWORD dwFlags)
{
    LOG_SCOPE("CRegOps::StartTheApp : pszCmdline = %s, dwFlags = %X", RegOpsText(pszCmdline),
              static_cast<unsigned>(dwFlags));
    _log.Detail("HEY: m_pRegOpsInfo->szRegInfoPath = %s", ListKey(NULL).GetString());
    CString csCmdline = QuoteLeadingProgramPath(pszCmdline);
    // The program is named to the system on its own: it never searches the folders of the current
    // one or PATH, nor tries the shorter forms of a path with blanks.
    const CString csProgram = LeadingProgramOf(csCmdline);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (csProgram.IsEmpty() ||
        !CreateProcessA(csProgram, csCmdline.GetBuffer(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        _log.Failure("CRegOps::StartTheApp (FAILED) : bRetVal = 0");
        return FALSE;
    }
    CKernelHandle hProcess(pi.hProcess);
    CKernelHandle hThread(pi.hThread);
    if (dwFlags & REGOPS_FLAG_WAIT) {
        _log.Detail("Do wait..");
        WaitForChild(_log, hProcess.Get(), REGOPS_WAIT_LIMIT_MS);
    }
    _log.Exit("CRegOps::StartTheApp : bRetVal = 1");
    return TRUE;
}
