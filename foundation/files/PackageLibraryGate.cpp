// The folder whose libraries load only when the maker signed them, and the check at the load.
#include "foundation/files/PackageLibraryGate.h"

#include "foundation/log/LogScope.h"
#include "foundation/versions/CopySignature.h"
#include "framework/CString.h"

namespace {

CString& GuardedFolder()
{
    static CString csFolder;
    return csFolder;
}

// The path in full form ("..", "." and doubled backslashes resolved), upper case; empty when it
// cannot be formed.
CString FullUpperPath(LPCSTR pszPath)
{
    char szFull[MAX_PATH] = {};
    const DWORD dwLength = GetFullPathNameA(pszPath, MAX_PATH, szFull, NULL);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return CString();
    CString csFull(szFull);
    csFull.MakeUpper();
    return csFull;
}

} // namespace

void RequireMakerSignatureBelow(LPCSTR pszFolder)
{
    LOG_SCOPE("RequireMakerSignatureBelow : %s", pszFolder != NULL ? pszFolder : "");
    CString csFolder = pszFolder != NULL && *pszFolder != '\0' ? FullUpperPath(pszFolder) : CString();
    if (!csFolder.IsEmpty() && csFolder[csFolder.GetLength() - 1] != '\\')
        csFolder += '\\';
    GuardedFolder() = csFolder;
}

BOOL IsLibraryVouchedFor(HANDLE hFile, LPCSTR pszPath)
{
    const CString& csFolder = GuardedFolder();
    if (csFolder.IsEmpty())
        return TRUE;
    LOG_SCOPE("IsLibraryVouchedFor : %s", pszPath != NULL ? pszPath : "");
    const CString csPath = FullUpperPath(pszPath != NULL ? pszPath : "");
    // A path that cannot be formed is taken as lying inside.
    if (!csPath.IsEmpty() && csPath.Left(csFolder.GetLength()) != csFolder) {
        _log.Exit("IsLibraryVouchedFor : outside the copied package");
        return TRUE;
    }
    if (!IsImageSignedByMaker(hFile, pszPath)) {
        _log.Failure("%s came with a package copied from a folder others can change and does not carry the maker's "
                     "signature: not loaded",
                     pszPath);
        return FALSE;
    }
    _log.Exit("IsLibraryVouchedFor : signed by the maker");
    return TRUE;
}
