// The copy kept for a continuation after a restart: found by the RunOnce entry that starts it,
// marked on its own file, removed by the continuation's run once it ends.
#include "app/run/ContinuationCopy.h"

#include "app/restart/RebootControl.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldTreeRemoval.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/system/SystemFolders.h"

namespace {

// The stream of the copy's file that marks it as kept for the continuation.
#define CONTINUATION_COPY_MARK ":YORContinuationCopy"

CString g_csRunOnceKey(REGKEY_RUNONCE_KEY);

CString FolderOf(const CString& csPath)
{
    return csPath.Left(csPath.ReverseFind('\\'));
}

} // namespace

BOOL IsCopyNamedByContinuation(LPCSTR pszCopy)
{
    LOG_SCOPE("IsCopyNamedByContinuation : %s", pszCopy != NULL ? pszCopy : "");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    CString csCommand;
    const CString csQuoted = CString("\"") + (pszCopy != NULL ? pszCopy : "") + "\"";
    const BOOL bNamed = pszCopy != NULL && *pszCopy != '\0' &&
                        key.ReadString(g_csRunOnceKey, RUNONCE_CONTINUE_VALUE, csCommand) > 0 &&
                        csCommand.Left(csQuoted.GetLength()).CompareNoCase(csQuoted) == 0;
    _log.Exit("IsCopyNamedByContinuation : %d", bNamed);
    return bNamed;
}

BOOL MarkCopyKeptForContinuation(LPCSTR pszCopy)
{
    LOG_SCOPE("MarkCopyKeptForContinuation : %s", pszCopy);
    CKernelHandle hMark(CreateFileA(CString(pszCopy) + CONTINUATION_COPY_MARK, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hMark.IsValid())
        _log.Failure("the mark of %s could not be written, error = %lu", pszCopy, GetLastError());
    return hMark.IsValid();
}

BOOL IsKeptContinuationCopy(LPCSTR pszProgram)
{
    return pszProgram != NULL && LiesInWindowsTempCopyFolder(pszProgram) &&
           GetFileAttributesA(CString(pszProgram) + CONTINUATION_COPY_MARK) != INVALID_FILE_ATTRIBUTES;
}

void RemoveKeptContinuationCopy(LPCSTR pszProgram)
{
    if (!IsKeptContinuationCopy(pszProgram))
        return;
    LOG_SCOPE("RemoveKeptContinuationCopy : %s", pszProgram);
    if (IsCopyNamedByContinuation(pszProgram)) {
        _log.Exit("RemoveKeptContinuationCopy : the next continuation starts it too: it stays");
        return;
    }
    const CString csFolder = FolderOf(pszProgram);
    // The running program's file stays until the process ends: the rest goes now, and that file
    // and the folder at the restart.
    if (RemoveTreeWithoutFollowing(csFolder)) {
        _log.Exit("RemoveKeptContinuationCopy : gone");
        return;
    }
    CFileUtils fu;
    const BOOL bFile = fu.DeletePathOnReboot(pszProgram);
    const BOOL bFolder = fu.DeleteFolderOnReboot(csFolder);
    if (!bFile || !bFolder)
        _log.Failure("the copy %s is not left for removal at the restart, error = %lu", pszProgram, GetLastError());
    _log.Exit("RemoveKeptContinuationCopy : %d, %d", bFile, bFolder);
}

CString SetContinuationRunOnceKey(LPCSTR pszKey)
{
    const CString csPrevious = g_csRunOnceKey;
    g_csRunOnceKey = pszKey != NULL ? pszKey : REGKEY_RUNONCE_KEY;
    return csPrevious;
}
