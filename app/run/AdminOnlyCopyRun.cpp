// Running this program from a copy of its own file in a fresh administrators-only folder.
#include "app/run/AdminOnlyCopyRun.h"

#include "app/restart/SelfDeleteCopy.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

#include <vector>

namespace {

// The folder's name when the program lies in a root folder.
#define ADMIN_ONLY_COPY_FOLDER_FALLBACK "YORRUN"
// The read size of the copy.
constexpr DWORD ADMIN_ONLY_COPY_CHUNK = 64 * 1024;
// The environment variable that hands the copy the program path it was started in place of.
#define ADMIN_ONLY_COPY_ORIGIN_VARIABLE "YOR_STARTED_AS"
// The ended copy's file may stay mapped a moment: its removal is tried this often, this far apart.
constexpr int ADMIN_ONLY_COPY_REMOVE_TRIES = 50;
constexpr DWORD ADMIN_ONLY_COPY_REMOVE_PAUSE_MS = 100;

// Writes the whole content of the held file into a new file at csCopy (read from its start by
// offset: the holder's own reads keep their places).
BOOL CopyHeldFile(CLogScope& log, HANDLE hSource, const CString& csCopy)
{
    CKernelHandle hCopy(CreateFileA(csCopy, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hCopy.IsValid()) {
        log.Failure("%s could not be created, error = %lu", csCopy.GetString(), GetLastError());
        return FALSE;
    }
    std::vector<BYTE> buffer(ADMIN_ONLY_COPY_CHUNK);
    ULONGLONG ullOffset = 0;
    for (;;) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(ullOffset & 0xFFFFFFFFULL);
        at.OffsetHigh = static_cast<DWORD>(ullOffset >> 32);
        DWORD dwRead = 0;
        if (!ReadFile(hSource, buffer.data(), ADMIN_ONLY_COPY_CHUNK, &dwRead, &at) && GetLastError() != ERROR_HANDLE_EOF) {
            log.Failure("the program's own file could not be read, error = %lu", GetLastError());
            return FALSE;
        }
        if (dwRead == 0)
            return TRUE;
        DWORD dwWritten = 0;
        if (!WriteFile(hCopy.Get(), buffer.data(), dwRead, &dwWritten, NULL) || dwWritten != dwRead) {
            log.Failure("%s could not be written, error = %lu", csCopy.GetString(), GetLastError());
            return FALSE;
        }
        ullOffset += dwRead;
    }
}

// The copy and its folder go; the folder is the run's own and holds nothing else.
void RemoveCopy(CLogScope& log, const CString& csCopy, const CString& csFolder)
{
    for (int nTry = 0; nTry < ADMIN_ONLY_COPY_REMOVE_TRIES; ++nTry) {
        if ((DeleteFileA(csCopy) || GetFileAttributesA(csCopy) == INVALID_FILE_ATTRIBUTES) && RemoveDirectoryA(csFolder))
            return;
        Sleep(ADMIN_ONLY_COPY_REMOVE_PAUSE_MS);
    }
    log.Failure("the copy's folder %s stays, error = %lu", csFolder.GetString(), GetLastError());
}

} // namespace

BOOL RunFromAdminOnlyCopy(HANDLE hOwnFile, LPCSTR pszProgramPath, LPCSTR pszArgs, DWORD* pdwExitCode)
{
    LOG_SCOPE("RunFromAdminOnlyCopy : %s", pszProgramPath != NULL ? pszProgramPath : "");
    const CString csProgram(pszProgramPath != NULL ? pszProgramPath : "");
    const int nSlash = csProgram.ReverseFind('\\');
    char szTemp[MAX_PATH] = {};
    CString csName;
    CString csFolder;
    if (hOwnFile == NULL || hOwnFile == INVALID_HANDLE_VALUE || nSlash < 0 || pdwExitCode == NULL) {
        _log.Failure("the program's own file is not held: no copy is made");
        return FALSE;
    }
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE)) {
        _log.Failure("the Windows temporary folder is unknown, error = %lu", GetLastError());
        return FALSE;
    }
    GetProgramFolderName(0, csProgram, csName);
    if (!CreateUniqueAdminOnlyFolder(szTemp, (csName.IsEmpty() ? CString(ADMIN_ONLY_COPY_FOLDER_FALLBACK) : csName) + ".",
                                     csFolder)) {
        _log.Failure("no folder for the copy in %s, error = %lu", szTemp, GetLastError());
        return FALSE;
    }
    const CString csCopy = csFolder + csProgram.Mid(nSlash);
    BOOL bRan = FALSE;
    BOOL bStartable = CopyHeldFile(_log, hOwnFile, csCopy);
    // A copy that would not count as lying in an administrators-only tree would itself move on to
    // another copy, without end: it is not started.
    if (bStartable && !IsInsideAdminOnlyTree(csCopy)) {
        _log.Failure("the copy %s does not lie in an administrators-only tree: not started", csCopy.GetString());
        bStartable = FALSE;
    }
    if (bStartable) {
        CString csLine = "\"" + csCopy + "\"";
        if (pszArgs != NULL && *pszArgs != '\0')
            csLine += CString(" ") + pszArgs;
        std::vector<char> line(csLine.GetString(), csLine.GetString() + csLine.GetLength() + 1);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // Only the copy inherits it: this process starts nothing else.
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, csProgram);
        const BOOL bStarted = CreateProcessA(csCopy, line.data(), NULL, NULL, FALSE, 0, NULL, csFolder, &si, &pi);
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, NULL);
        if (!bStarted) {
            _log.Failure("%s could not be started, error = %lu", csCopy.GetString(), GetLastError());
        } else {
            CKernelHandle hProcess(pi.hProcess);
            CKernelHandle hThread(pi.hThread);
            WaitForSingleObject(hProcess.Get(), INFINITE);
            DWORD dwExitCode = 0;
            GetExitCodeProcess(hProcess.Get(), &dwExitCode);
            *pdwExitCode = dwExitCode;
            bRan = TRUE;
        }
    }
    RemoveCopy(_log, csCopy, csFolder);
    _log.Exit("RunFromAdminOnlyCopy : bRan = %d, %s", bRan, csCopy.GetString());
    return bRan;
}

CString TakeAdminOnlyCopyOrigin(LPCSTR pszProgramPath)
{
    LOG_SCOPE("TakeAdminOnlyCopyOrigin : %s", pszProgramPath != NULL ? pszProgramPath : "");
    char szPath[MAX_PATH] = {};
    const DWORD dwLength = GetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, szPath, MAX_PATH);
    SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, NULL);
    // Anyone may set a variable for a program he starts: it counts only for a program that lies
    // in a folder of its own directly in the Windows temporary folder, where copies are made.
    const BOOL bCopyPlace = LiesInWindowsTempCopyFolder(pszProgramPath);
    const CString csOrigin(bCopyPlace && dwLength > 0 && dwLength < MAX_PATH ? szPath : "");
    _log.Exit("TakeAdminOnlyCopyOrigin : %s", csOrigin.GetString());
    return csOrigin;
}
