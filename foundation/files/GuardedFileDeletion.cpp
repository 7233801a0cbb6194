// The two ways of deleting a file, chosen by the tree it lies in.
#include "foundation/files/GuardedFileDeletion.h"

#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/log/LogScope.h"

// Picks one of two roads by where the path lies and turns both outcomes into result bits. Inside
// an administrators-only tree dwDeleteFlags applies and nKeepDepth is ignored; elsewhere it is the
// other way round. A null path answers 0 before either is tried.
DWORD DeleteFileGuarded(LPCSTR pszPath, DWORD dwDeleteFlags, int nKeepDepth)
{
    LOG_SCOPE("DeleteFileGuarded : %s", pszPath != NULL ? pszPath : "");
    if (pszPath == NULL)
        return 0;
    if (IsInsideAdminOnlyTree(pszPath))
        return CFileUtils().DeleteAFile(pszPath, dwDeleteFlags);
    CString csRefusedAt;
    const DWORD dwError = DeleteFileWithoutFollowing(pszPath, nKeepDepth, csRefusedAt);
    if (dwError == ERROR_SUCCESS) {
        _log.Detail("Deleted : %s", pszPath);
        return DELETE_FILE_DONE;
    }
    // A file or folder that was already missing also answers 0, but writes no failure line.
    if (dwError == LINK_REFUSED_REPARSE_POINT)
        _log.Failure("a link at %s, nothing deleted through it : %s", csRefusedAt.GetString(), pszPath);
    else if (dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND)
        _log.Failure("not deleted, and outside an administrators-only folder never left for the restart : %s : error %lu",
                     pszPath, static_cast<unsigned long>(dwError));
    return 0;
}
