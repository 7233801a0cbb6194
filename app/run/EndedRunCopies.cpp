// Telling the folders of ended runs' copies by the mark their launchers held, and removing them.
#include "app/run/EndedRunCopies.h"

#include "app/run/ContinuationCopy.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CString.h"

namespace {

// The line that names a folder removed.
#define ENDED_RUN_COPY_REMOVED_LINE "removed %s, the copy's folder of a run that ended without removing it"

enum COPY_RUN_MARK_STATE {
    COPY_RUN_UNMARKED,  // no mark, or one that names no program of the folder
    COPY_RUN_LIVE,      // the mark is held: its launcher runs
    COPY_RUN_ENDED,     // the mark names the folder's program and no one holds it
};

CString LastNameOf(const CString& csPath)
{
    return csPath.Mid(csPath.ReverseFind('\\') + 1);
}

// What the mark of the folder says. A mark its launcher holds cannot be opened for deletion; one
// that opens counts only when it names that folder, and then names its program (csProgram).
COPY_RUN_MARK_STATE ReadCopyRunMark(const CString& csFolder, CString& csProgram)
{
    CKernelHandle hMark(CreateFileA(csFolder + COPY_RUN_MARK_STREAM, GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hMark.IsValid())
        return GetLastError() == ERROR_SHARING_VIOLATION ? COPY_RUN_LIVE : COPY_RUN_UNMARKED;
    char szNamed[MAX_PATH] = {};
    DWORD dwRead = 0;
    if (!ReadFile(hMark.Get(), szNamed, MAX_PATH, &dwRead, NULL))
        return COPY_RUN_UNMARKED;
    const CString csNamed(szNamed, static_cast<int>(dwRead));
    const CString csFolderPart = LastNameOf(csFolder) + "\\";
    const CString csName = csNamed.Mid(csFolderPart.GetLength());
    if (csNamed.Left(csFolderPart.GetLength()).CompareNoCase(csFolderPart) != 0 || csName.IsEmpty() ||
        csName.FindOneOf("\\/:") >= 0)
        return COPY_RUN_UNMARKED;
    csProgram = csFolder + "\\" + csName;
    return COPY_RUN_ENDED;
}

} // namespace

BOOL HoldCopyRunMark(LPCSTR pszCopy, CKernelHandle* phMark)
{
    LOG_SCOPE("HoldCopyRunMark : %s", pszCopy);
    const CString csCopy(pszCopy);
    const CString csFolder = csCopy.Left(csCopy.ReverseFind('\\'));
    const CString csMark = csFolder + COPY_RUN_MARK_STREAM;
    const CString csNamed = LastNameOf(csFolder) + "\\" + LastNameOf(csCopy);
    // The hold reads alone and shares no deletion: while the launcher lives, no open for deletion
    // succeeds. It is made before the mark names the folder, so that no mark is ever both named and
    // unheld in a live run.
    phMark->Reset(
        CreateFileA(csMark, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    CKernelHandle hWrite(phMark->IsValid() ? CreateFileA(csMark, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)
                                           : INVALID_HANDLE_VALUE);
    DWORD dwWritten = 0;
    if (!hWrite.IsValid() || !WriteFile(hWrite.Get(), csNamed.GetString(), csNamed.GetLength(), &dwWritten, NULL) ||
        dwWritten != static_cast<DWORD>(csNamed.GetLength())) {
        _log.Failure("the copy's mark could not be written, error = %lu: if this run is ended from outside, its "
                     "folder stays",
                     GetLastError());
        phMark->Reset();
        return FALSE;
    }
    return TRUE;
}

void ReleaseCopyRunMark(LPCSTR pszCopy, CKernelHandle* phMark)
{
    LOG_SCOPE("ReleaseCopyRunMark : %s", pszCopy);
    const CString csCopy(pszCopy);
    phMark->Reset();
    DeleteFileA(csCopy.Left(csCopy.ReverseFind('\\')) + COPY_RUN_MARK_STREAM);
}

CString RemoveCopiesOfEndedRuns()
{
    LOG_SCOPE("RemoveCopiesOfEndedRuns");
    char szTemp[MAX_PATH] = {};
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, FALSE)) {
        _log.Failure("the Windows temporary folder is unknown, error = %lu", GetLastError());
        return CString();
    }
    const CString csTemp(szTemp);
    WIN32_FIND_DATAA found = {};
    CFindHandle hFind(FindFirstFileA(csTemp + "*", &found));
    if (!hFind.IsValid())
        return CString();
    CString csRemoved;
    do {
        const CString csName(found.cFileName);
        if (csName == "." || csName == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const CString csFolder = csTemp + csName;
        CString csProgram;
        const COPY_RUN_MARK_STATE state = ReadCopyRunMark(csFolder, csProgram);
        if (state == COPY_RUN_UNMARKED)
            continue;
        if (state == COPY_RUN_LIVE) {
            _log.Line("%s is the copy's folder of a run that goes on: it stays", csFolder.GetString());
            continue;
        }
        if (IsKeptContinuationCopy(csProgram)) {
            _log.Line("%s is kept for the continuation after a restart: it stays", csFolder.GetString());
            continue;
        }
        if (!IsInsideAdminOnlyTree(csFolder)) {
            _log.Line("%s does not lie in an administrators-only tree: it stays", csFolder.GetString());
            continue;
        }
        // The mark as well: where streams are files of their own, it lies beside the folder.
        DeleteFileA(csFolder + COPY_RUN_MARK_STREAM);
        if (RemoveTreeWithoutFollowing(csFolder)) {
            _log.Line(ENDED_RUN_COPY_REMOVED_LINE, csFolder.GetString());
            csRemoved += csFolder + CString(ENDED_RUN_COPIES_SEPARATOR);
        } else {
            _log.Failure("the copy's folder of an ended run %s stays, error = %lu", csFolder.GetString(), GetLastError());
        }
    } while (FindNextFileA(hFind.Get(), &found));
    _log.Exit("RemoveCopiesOfEndedRuns : %s", csRemoved.GetString());
    return csRemoved;
}

void LogCopiesOfEndedRunsRemoved(const CString& csRemoved)
{
    if (csRemoved.IsEmpty())
        return;
    LOG_SCOPE("LogCopiesOfEndedRunsRemoved");
    for (int nStart = 0, nEnd = 0; (nEnd = csRemoved.Find(ENDED_RUN_COPIES_SEPARATOR, nStart)) >= 0; nStart = nEnd + 1)
        _log.Line(ENDED_RUN_COPY_REMOVED_LINE, csRemoved.Mid(nStart, nEnd - nStart).GetString());
    _log.Exit("LogCopiesOfEndedRunsRemoved");
}
