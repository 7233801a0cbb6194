// Stand-ins for the launcher's calls; see PendingLaunch.h.
#include "foundation/PendingLaunch.h"

#include "foundation/SystemClock.h"

#include <tlhelp32.h>

#include <string.h>
#include <vector>

DWORD PendingSpawnApp(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess, BOOL bNoQuotes,
                      DWORD dwStartAppTimeOut, int nShowCmd, DWORD dwFlags)
{
    CString csLine = bNoQuotes ? CString(pszExeName) : "\"" + CString(pszExeName) + "\"";
    if (pszCmdArg != NULL && *pszCmdArg != '\0')
        csLine += CString(" ") + pszCmdArg;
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
        DWORD dwLimit = dwStartAppTimeOut == 0 ? 2 * 60 * 60 * 1000 : 2 * dwStartAppTimeOut;
        for (DWORD dwWaited = 0; dwWaited <= dwLimit; dwWaited += 1000)
            if (WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0)
                break;
    }
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hProcess);
    return PENDING_SPAWNAPP_STARTED | dwExit;
}

BOOL PendingSystemToolPath(LPCSTR pszToolFile, CString& csPath)
{
    char szFolder[MAX_PATH];
    UINT n = GetSystemDirectoryA(szFolder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    csPath = CString(szFolder) + "\\" + pszToolFile;
    return TRUE;
}

BOOL PendingQuotePathArgument(LPCSTR pszPath, CString& csQuoted)
{
    csQuoted.Empty();
    if (pszPath == NULL || *pszPath == '\0' || strchr(pszPath, '"') != NULL)
        return FALSE;
    csQuoted = "\"" + CString(pszPath) + "\"";
    return TRUE;
}

BOOL PendingExtractFromRCFile(WORD wResourceId, LPCSTR pszDestination, BOOL bThisModule)
{
    static const char s_anchor = 0;
    HMODULE hModule = NULL;
    if (bThisModule == 1 &&
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &s_anchor, &hModule))
        return FALSE;
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(wResourceId), "FILES");
    if (hResource == NULL)
        return FALSE;
    HGLOBAL hLoaded = LoadResource(hModule, hResource);
    const void* pData = hLoaded != NULL ? LockResource(hLoaded) : NULL;
    DWORD dwSize = SizeofResource(hModule, hResource);
    if (pData == NULL)
        return FALSE;
    HANDLE hFile = CreateFileA(pszDestination, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwWritten = 0;
    BOOL bOk = WriteFile(hFile, pData, dwSize, &dwWritten, NULL) && dwWritten == dwSize;
    CloseHandle(hFile);
    return bOk;
}

BOOL PendingGetFileVersionString(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize)
{
    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeA(pszPath, &dwHandle);
    if (dwSize == 0)
        return FALSE;
    std::vector<BYTE> block(dwSize);
    if (!GetFileVersionInfoA(pszPath, 0, dwSize, block.data()))
        return FALSE;
    struct LANGANDCODEPAGE {
        WORD wLanguage;
        WORD wCodePage;
    }* pTranslate = NULL;
    UINT cbTranslate = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslate), &cbTranslate) ||
        cbTranslate < sizeof(LANGANDCODEPAGE))
        return FALSE;
    char szName[64];
    wsprintfA(szName, "\\StringFileInfo\\%04x%04x\\FileVersion", pTranslate->wLanguage, pTranslate->wCodePage);
    LPSTR pszText = NULL;
    UINT nLength = 0;
    if (!VerQueryValueA(block.data(), szName, reinterpret_cast<void**>(&pszText), &nLength) || nLength == 0 ||
        nLength >= dwBufferSize)
        return FALSE;
    lstrcpynA(pszBuffer, pszText, static_cast<int>(dwBufferSize));
    return TRUE;
}

BOOL PendingIsFileExist(LPCSTR pszPath)
{
    DWORD dw = GetFileAttributesA(pszPath);
    return dw != INVALID_FILE_ATTRIBUTES && !(dw & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD PendingDeleteAFile(LPCSTR pszPath)
{
    SetFileAttributesA(pszPath, FILE_ATTRIBUTE_NORMAL);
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
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore && !bRunning; bMore = Process32Next(hSnapshot, &entry)) {
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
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
