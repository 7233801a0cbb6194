// Running this program from a copy of its own file in a fresh administrators-only folder.
#include "app/run/AdminOnlyCopyRun.h"

#include "app/restart/SelfDeleteCopy.h"
#include "app/run/ContinuationCopy.h"
#include "app/run/EndedRunCopies.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/SameFile.h"
#include "foundation/launch/TiedChildStart.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"

#include <vector>

namespace {

// The folder's name when the program lies in a root folder.
#define ADMIN_ONLY_COPY_FOLDER_FALLBACK "YORRUN"
// The patch library of an unpacked package: a copy never carries one (it would take the run
// over inside the elevated program).
#define ADMIN_ONLY_COPY_PATCH_LIBRARY "YORPTCH.DLL"
// The read size of the copy.
constexpr DWORD ADMIN_ONLY_COPY_CHUNK = 64 * 1024;
// The environment variable that hands the copy the program path it was started in place of.
#define ADMIN_ONLY_COPY_ORIGIN_VARIABLE "YOR_STARTED_AS"
// The environment variable that hands the copy the folders of ended runs' copies the launcher
// removed, for the copy's run log.
#define ADMIN_ONLY_COPY_REMOVED_VARIABLE "YOR_ENDED_COPIES_REMOVED"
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

// The copy and its folder go; the folder is the run's own and holds nothing else but the
// package's copied files.
void RemoveCopy(CLogScope& log, const CString& csCopy, const CString& csFolder)
{
    for (int nTry = 0; nTry < ADMIN_ONLY_COPY_REMOVE_TRIES; ++nTry) {
        if ((DeleteFileA(csCopy) || GetFileAttributesA(csCopy) == INVALID_FILE_ATTRIBUTES) &&
            RemoveTreeWithoutFollowing(csFolder))
            return;
        Sleep(ADMIN_ONLY_COPY_REMOVE_PAUSE_MS);
    }
    log.Failure("the copy's folder %s stays, error = %lu", csFolder.GetString(), GetLastError());
}

// A link, or a file of more than one name, left out of the copy: noted in csLeftOut. FALSE when
// the copy must carry every file (bEveryFile).
BOOL LeaveOut(CString& csLeftOut, const CString& csPath, BOOL bEveryFile)
{
    csLeftOut += (csLeftOut.IsEmpty() ? "" : ", ") + csPath;
    return !bEveryFile;
}

// Copies every file and folder of the held source folder into csTarget (a folder of the copy's
// own). Each sub-folder is entered held in turn, and each file is opened through its held folder
// as itself: a link (or a file of more than one name) is never taken, whatever was swapped in
// since the listing; it is noted in csLeftOut. csSkip names the files of the top folder that stay
// out. FALSE when a file or folder that is no link could not be copied, or a link was left out
// where bEveryFile asks for every file.
BOOL CopyHeldFolder(CLogScope& log, CHeldPath& source, const CString& csTarget, const std::vector<CString>& skip,
                    BOOL bEveryFile, CString& csLeftOut)
{
    const CString csSource = source.GetFolder();
    WIN32_FIND_DATAA found = {};
    CFindHandle hFind(FindFirstFileA(csSource + "\\*", &found));
    if (!hFind.IsValid()) {
        log.Failure("%s cannot be listed, error = %lu", csSource.GetString(), GetLastError());
        return FALSE;
    }
    BOOL bCopied = TRUE;
    do {
        const CString csName(found.cFileName);
        if (csName == "." || csName == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            log.Line("%s\\%s is a link: not copied", csSource.GetString(), csName.GetString());
            bCopied = LeaveOut(csLeftOut, csSource + "\\" + csName, bEveryFile) && bCopied;
            continue;
        }
        BOOL bSkipped = FALSE;
        for (const CString& csSkip : skip)
            bSkipped = bSkipped || csName.CompareNoCase(csSkip) == 0;
        if (bSkipped)
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CHeldPath sub;
            if (!sub.Hold(csSource + "\\" + csName, HELD_PATH_MUST_EXIST)) {
                if (sub.GetError() == LINK_REFUSED_REPARSE_POINT) {
                    log.Line("%s is a link: not copied", sub.GetRefusedLevel().GetString());
                    bCopied = LeaveOut(csLeftOut, sub.GetRefusedLevel(), bEveryFile) && bCopied;
                    continue;
                }
                log.Failure("%s\\%s cannot be entered, error = %lu", csSource.GetString(), csName.GetString(),
                            sub.GetError());
                bCopied = FALSE;
                continue;
            }
            const CString csSubTarget = csTarget + "\\" + csName;
            if (!HeldCreateFolder(csSubTarget)) {
                log.Failure("%s could not be created, error = %lu", csSubTarget.GetString(), GetLastError());
                bCopied = FALSE;
                continue;
            }
            bCopied = CopyHeldFolder(log, sub, csSubTarget, std::vector<CString>(), bEveryFile, csLeftOut) && bCopied;
            continue;
        }
        CKernelHandle hFile(source.OpenInside(csName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        if (!hFile.IsValid()) {
            const DWORD dwError = GetLastError();
            if (dwError == LINK_REFUSED_REPARSE_POINT || dwError == LINK_REFUSED_MORE_THAN_ONE_NAME) {
                log.Line("%s\\%s is a link or a file of more than one name: not copied", csSource.GetString(),
                         csName.GetString());
                bCopied = LeaveOut(csLeftOut, csSource + "\\" + csName, bEveryFile) && bCopied;
                continue;
            }
            log.Failure("%s\\%s cannot be opened, error = %lu", csSource.GetString(), csName.GetString(), dwError);
            bCopied = FALSE;
            continue;
        }
        bCopied = CopyHeldFile(log, hFile.Get(), csTarget + "\\" + csName) && bCopied;
    } while (FindNextFileA(hFind.Get(), &found));
    return bCopied;
}

// The package's files beside the copy: the program's folder, held, must be the one that holds the
// running file (a folder swapped in since the start would hand the copy another package). The
// program itself is already copied from its held file; the patch library would take the run over,
// but for a package built from the folder, which carries it as data.
BOOL CopyPackageFolder(CLogScope& log, HANDLE hOwnFile, const CString& csProgram, const CString& csTarget,
                       ADMIN_ONLY_COPY_CONTENT eContent, CString& csLeftOut)
{
    const int nSlash = csProgram.ReverseFind('\\');
    const CString csName = csProgram.Mid(nSlash + 1);
    CHeldPath source;
    if (!source.Hold(csProgram.Left(nSlash), HELD_PATH_MUST_EXIST)) {
        log.Failure("the program's folder cannot be held at %s, error = %lu: no copy of the package is made",
                    source.GetRefusedLevel().GetString(), source.GetError());
        return FALSE;
    }
    CKernelHandle hNamed(
        source.OpenInside(csName, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (!hNamed.IsValid() || !IsSameFileByHandle(hNamed.Get(), hOwnFile)) {
        log.Failure("%s is not the running program's file: no copy of the package is made", csProgram.GetString());
        return FALSE;
    }
    const BOOL bToBuild = eContent == ADMIN_ONLY_COPY_PACKAGE_TO_BUILD;
    std::vector<CString> skip = {csName};
    if (!bToBuild)
        skip.push_back(CString(ADMIN_ONLY_COPY_PATCH_LIBRARY));
    return CopyHeldFolder(log, source, csTarget, skip, bToBuild, csLeftOut);
}

} // namespace

BOOL RunFromAdminOnlyCopy(HANDLE hOwnFile, LPCSTR pszProgramPath, LPCSTR pszArgs, ADMIN_ONLY_COPY_CONTENT eContent,
                          DWORD* pdwExitCode, CString* pcsLeftOut)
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
    // Copies' folders that earlier runs ended from outside could not remove go before this run
    // adds its own.
    const CString csRemoved = RemoveCopiesOfEndedRuns();
    GetProgramFolderName(0, csProgram, csName);
    if (!CreateUniqueAdminOnlyFolder(szTemp, (csName.IsEmpty() ? CString(ADMIN_ONLY_COPY_FOLDER_FALLBACK) : csName) + ".",
                                     csFolder)) {
        _log.Failure("no folder for the copy in %s, error = %lu", szTemp, GetLastError());
        return FALSE;
    }
    const CString csCopy = csFolder + csProgram.Mid(nSlash);
    BOOL bRan = FALSE;
    BOOL bStartable = CopyHeldFile(_log, hOwnFile, csCopy);
    // Held from here on: a run ended from outside leaves a mark no one holds, by which the next run
    // removes the folder.
    CKernelHandle hMark;
    if (bStartable)
        HoldCopyRunMark(csCopy, &hMark);
    CString csLeftOut;
    if (bStartable && eContent != ADMIN_ONLY_COPY_PROGRAM_ALONE)
        bStartable = CopyPackageFolder(_log, hOwnFile, csProgram, csFolder, eContent, csLeftOut);
    if (pcsLeftOut != NULL)
        *pcsLeftOut = csLeftOut;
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
        PROCESS_INFORMATION pi = {};
        // Only the copy inherits it: this process starts nothing else.
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, csProgram);
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_REMOVED_VARIABLE, csRemoved.IsEmpty() ? NULL : csRemoved.GetString());
        // A caller that ends this process ends the copy with it: to everyone the two are one run.
        CKernelHandle hTie;
        const BOOL bStarted = StartTiedChild(csCopy, line.data(), csFolder, &pi, &hTie);
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, NULL);
        SetEnvironmentVariableA(ADMIN_ONLY_COPY_REMOVED_VARIABLE, NULL);
        if (bStarted) {
            CKernelHandle hProcess(pi.hProcess);
            CKernelHandle hThread(pi.hThread);
            WaitForSingleObject(hProcess.Get(), INFINITE);
            DWORD dwExitCode = 0;
            GetExitCodeProcess(hProcess.Get(), &dwExitCode);
            *pdwExitCode = dwExitCode;
            bRan = TRUE;
        }
    }
    // A continuation the copy left for after a restart starts the copy: it stays until then (kept
    // before the hold ends, so that no other run takes it for an ended run's copy).
    const BOOL bKept = bRan && IsCopyNamedByContinuation(csCopy) && MarkCopyKeptForContinuation(csCopy);
    ReleaseCopyRunMark(csCopy, &hMark);
    if (bKept)
        _log.Line("the continuation after the restart starts %s: its folder stays for it", csCopy.GetString());
    else
        RemoveCopy(_log, csCopy, csFolder);
    _log.Exit("RunFromAdminOnlyCopy : bRan = %d, %s", bRan, csCopy.GetString());
    return bRan;
}

CString TakeAdminOnlyCopyOrigin(LPCSTR pszProgramPath, CString* pcsRemoved)
{
    LOG_SCOPE("TakeAdminOnlyCopyOrigin : %s", pszProgramPath != NULL ? pszProgramPath : "");
    char szPath[MAX_PATH] = {};
    const DWORD dwLength = GetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, szPath, MAX_PATH);
    SetEnvironmentVariableA(ADMIN_ONLY_COPY_ORIGIN_VARIABLE, NULL);
    std::vector<char> removed(GetEnvironmentVariableA(ADMIN_ONLY_COPY_REMOVED_VARIABLE, NULL, 0) + 1);
    const DWORD dwRemoved =
        GetEnvironmentVariableA(ADMIN_ONLY_COPY_REMOVED_VARIABLE, removed.data(), static_cast<DWORD>(removed.size()));
    SetEnvironmentVariableA(ADMIN_ONLY_COPY_REMOVED_VARIABLE, NULL);
    // Anyone may set a variable for a program he starts: it counts only for a program that lies
    // in a folder of its own directly in the Windows temporary folder, where copies are made.
    const BOOL bCopyPlace = LiesInWindowsTempCopyFolder(pszProgramPath);
    const CString csOrigin(bCopyPlace && dwLength > 0 && dwLength < MAX_PATH ? szPath : "");
    if (pcsRemoved != NULL)
        *pcsRemoved = !csOrigin.IsEmpty() && dwRemoved < removed.size() ? removed.data() : "";
    _log.Exit("TakeAdminOnlyCopyOrigin : %s", csOrigin.GetString());
    return csOrigin;
}
