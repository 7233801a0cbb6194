// Stand-ins for the launcher's calls; see PendingLaunch.h.
#include "foundation/PendingLaunch.h"

#include "foundation/SystemClock.h"

#include <tlhelp32.h>

#include <string.h>
#include <vector>

// Starts programs, builds the paths and quoted arguments for them, deletes files and finds running
// programs by path. The functions share no state and can be called in any order. PendingSpawnApp
// joins program and argument into one command line, waits on request and folds the exit code into
// its result.
DWORD PendingSpawnApp(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess, BOOL bNoQuotes,
                      DWORD dwStartAppTimeOut, int nShowCmd, DWORD dwFlags)
{
    CString csLine = bNoQuotes ? CString(pszExeName) : "\"" + CString(pszExeName) + "\"";
    if (pszCmdArg != NULL && *pszCmdArg != '\0')
        csLine += CString(" ") + pszCmdArg;
    // CreateProcessA may write to the command line, so it gets a writable copy including the
    // terminator.
    std::vector<char> line(csLine.GetString(), csLine.GetString() + csLine.GetLength() + 1);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(nShowCmd);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return 0;
    CloseHandle(pi.hThread);
    DWORD dwExit = STILL_ACTIVE;
    if (bWaitForProcess) {
        // The limit is two hours for 0, else twice the given time. 5000 gives 10000, which is
        // eleven waits of one second; a program still running then is left alone.
        DWORD dwLimit = dwStartAppTimeOut == 0 ? 2 * 60 * 60 * 1000 : 2 * dwStartAppTimeOut;
        for (DWORD dwWaited = 0; dwWaited <= dwLimit; dwWaited += 1000)
            if (WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0)
                break;
    }
    // A program that is still running yields 259, so the result is 0x10000103.
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hProcess);
    return PENDING_SPAWNAPP_STARTED | dwExit;
}

BOOL PendingSystemToolPath(LPCSTR pszToolFile, CString& csPath)
{
    char szFolder[MAX_PATH];
    UINT n = GetSystemDirectoryA(szFolder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a path.
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    csPath = CString(szFolder) + "\\" + pszToolFile;
    return TRUE;
}

BOOL PendingQuotePathArgument(LPCSTR pszPath, CString& csQuoted)
{
    csQuoted.Empty();
    // A quote inside the path would end the quoted argument early.
    if (pszPath == NULL || *pszPath == '\0' || strchr(pszPath, '"') != NULL)
        return FALSE;
    csQuoted = "\"" + CString(pszPath) + "\"";
    return TRUE;
}

DWORD PendingDeleteAFile(LPCSTR pszPath)
{
    // DeleteFileA refuses read-only files, so the attributes are reset first.
    SetFileAttributesA(pszPath, FILE_ATTRIBUTE_NORMAL);
    // Fifty tries 100 ms apart give a file in use about five seconds to be released.
    for (int i = 0; i < 50; ++i) {
        if (DeleteFileA(pszPath) || GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES)
            return 1;
        ClockSleep(100);
    }
    return 0;
}

BOOL PendingIsAppRunning(LPCSTR pszFullPath)
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL bRunning = FALSE;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore && !bRunning; bMore = Process32Next(hSnapshot, &entry)) {
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        // A process that cannot be opened is skipped and so counts as no match.
        if (hProcess == NULL)
            continue;
        char szPath[MAX_PATH];
        DWORD cch = MAX_PATH;
        if (QueryFullProcessImageNameA(hProcess, 0, szPath, &cch) && lstrcmpiA(szPath, pszFullPath) == 0)
            bRunning = TRUE;
        CloseHandle(hProcess);
    }
    CloseHandle(hSnapshot);
    return bRunning;
}
