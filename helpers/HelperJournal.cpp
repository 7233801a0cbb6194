// A helper program's journal file.
#include "helpers/HelperJournal.h"

#include "foundation/core/OwnedHandles.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

BOOL GetJournalPath(LPSTR pszPath)
{
    char szModule[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, szModule, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    const char* pszName = strrchr(szModule, '\\');
    pszName = pszName != NULL ? pszName + 1 : szModule;
    char szWindows[MAX_PATH];
    UINT w = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (w == 0 || w >= MAX_PATH)
        return FALSE;
    int nWritten = _snprintf(pszPath, MAX_PATH, "%s\\Temp\\%s.journal", szWindows, pszName);
    return nWritten > 0 && nWritten < MAX_PATH;
}

void Journal(const char* pszFormat, ...)
{
    char szPath[MAX_PATH];
    if (!GetJournalPath(szPath))
        return;
    char szLine[2048];
    int nHead = _snprintf(szLine, sizeof szLine, "%lu: ", GetCurrentProcessId());
    if (nHead < 0)
        return;
    va_list args;
    va_start(args, pszFormat);
    int nText = _vsnprintf(szLine + nHead, sizeof szLine - nHead - 3, pszFormat, args);
    va_end(args);
    size_t nLength = nText < 0 ? sizeof szLine - 3 : static_cast<size_t>(nHead + nText);
    szLine[nLength++] = '\r';
    szLine[nLength++] = '\n';
    // Appending in one write keeps the lines of several processes apart.
    CKernelHandle hFile(CreateFileA(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile.Get(), szLine, static_cast<DWORD>(nLength), &dwWritten, NULL);
}
