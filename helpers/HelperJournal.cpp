// A helper program's journal file.
#include "helpers/HelperJournal.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/registry/RegistryView.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

#define PROFILE_LIST_KEY "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"
#define PROGRAM_DATA_VALUE "ProgramData"

// The folder and the journal's path are looked up once per process; the folder is made safe the
// first time it is written to (once it is the administrators' own, no one else can change it).
struct JOURNAL_PLACE {
    BOOL bKnown;
    BOOL bSecured;
    char szFolder[MAX_PATH];
};
JOURNAL_PLACE g_place = {};

// The common application-data folder as the system's profile list names it: the shell's folder
// look-up would load the window system into every service process.
BOOL GetCommonDataFolder(LPSTR pszFolder)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PROFILE_LIST_KEY, 0, KEY_QUERY_VALUE | GetSystemKeyView(), &hKey) != ERROR_SUCCESS)
        return FALSE;
    char szValue[MAX_PATH] = "";
    DWORD cbValue = sizeof(szValue) - 1;
    DWORD dwType = 0;
    LONG lResult = RegQueryValueExA(hKey, PROGRAM_DATA_VALUE, NULL, &dwType, reinterpret_cast<BYTE*>(szValue), &cbValue);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return FALSE;
    szValue[cbValue < sizeof(szValue) ? cbValue : sizeof(szValue) - 1] = '\0';
    DWORD n = ExpandEnvironmentStringsA(szValue, pszFolder, MAX_PATH);
    return n > 1 && n <= MAX_PATH;
}

BOOL GetJournalFolder(LPSTR pszFolder)
{
    if (!g_place.bKnown) {
        char szCommon[MAX_PATH];
        if (!GetCommonDataFolder(szCommon))
            return FALSE;
        int nWritten = _snprintf(g_place.szFolder, MAX_PATH, "%s" HELPER_JOURNAL_FOLDER, szCommon);
        if (nWritten <= 0 || nWritten >= MAX_PATH)
            return FALSE;
        g_place.bKnown = TRUE;
    }
    strcpy(pszFolder, g_place.szFolder);
    return TRUE;
}

} // namespace

BOOL GetJournalPath(LPSTR pszPath)
{
    char szModule[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, szModule, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    const char* pszName = strrchr(szModule, '\\');
    pszName = pszName != NULL ? pszName + 1 : szModule;
    char szFolder[MAX_PATH];
    if (!GetJournalFolder(szFolder))
        return FALSE;
    int nWritten = _snprintf(pszPath, MAX_PATH, "%s\\%s.journal", szFolder, pszName);
    return nWritten > 0 && nWritten < MAX_PATH;
}

void Journal(const char* pszFormat, ...)
{
    char szFolder[MAX_PATH];
    char szPath[MAX_PATH];
    if (!GetJournalFolder(szFolder) || !GetJournalPath(szPath))
        return;
    if (!g_place.bSecured && !(g_place.bSecured = SecureAdminOnlyFolder(szFolder, szPath)))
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
    CKernelHandle hFile(OpenWithoutFollowing(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!hFile.IsValid())
        return;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(hFile.Get(), &size) || size.QuadPart + static_cast<LONGLONG>(nLength) > HELPER_JOURNAL_MAX_BYTES)
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile.Get(), szLine, static_cast<DWORD>(nLength), &dwWritten, NULL);
}
