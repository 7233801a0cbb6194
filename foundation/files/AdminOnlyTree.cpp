// The administrators-only trees: the Program Files folders and the Windows folder, each level of the
// way owned by a trusted owner, writable by nobody else and none of them a link.
#include "foundation/files/AdminOnlyTree.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/ForeignWriteRights.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/RemovalGuards.h"
#include "framework/CStringList.h"

namespace {

// The canonical top folders: the Program Files folders, then the Windows folder.
void GetAdminOnlyTops(CStringList& cslTops)
{
    CStringList cslProtected;
    GetProgramFilesFolders(cslTops, cslProtected);
    char szWindows[MAX_PATH] = "";
    const UINT cch = GetSystemWindowsDirectoryA(szWindows, MAX_PATH);
    CString csWindows;
    if (cch != 0 && cch < MAX_PATH && GetCanonicalPath(szWindows, csWindows))
        cslTops.AddTail(csWindows);
}

// TRUE when the path names an alternate data stream ("C:\Windows\Temp:x.exe"): a colon anywhere but
// after the drive letter. What is written there is no file of the folder the name shows.
BOOL HasStreamName(const CString& csPath)
{
    CString csRest = csPath;
    if (csRest.Left(4) == "\\\\?\\" || csRest.Left(4) == "\\\\.\\")
        csRest = csRest.Mid(4);
    if (csRest.GetLength() >= 2 && csRest[1] == ':')
        csRest = csRest.Mid(2);
    return csRest.Find(':') >= 0;
}

// One level of the way: a trusted owner, and nobody else with a right to change it. The path itself
// and the folder that holds a file are looked at for every write right (a program's folder is where
// its libraries are looked for); the folders above them for the rights that change them or the
// names they hold.
BOOL IsTrustedLevel(const CString& csLevel, FOREIGN_WRITE_SCOPE scope)
{
    return IsOwnedByTrustedOwner(csLevel) && HasNoForeignWriteRight(csLevel, scope);
}

// Every level from the top folder down to the path itself is trusted (IsTrustedLevel).
BOOL IsTrustedAllTheWay(const CString& csTop, const CString& csFull)
{
    const DWORD dwAttributes = GetFileAttributesA(csFull);
    const BOOL bFolder = dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const int nHolder = bFolder ? csFull.GetLength() : csFull.ReverseFind('\\');
    auto scopeOf = [&](int nEnd) { return nEnd >= nHolder ? FOREIGN_WRITE_ANY : FOREIGN_WRITE_CHANGE_ONLY; };
    if (!IsTrustedLevel(csTop, scopeOf(csTop.GetLength())))
        return FALSE;
    for (int nNext = csTop.GetLength() + 1; nNext > 0 && nNext <= csFull.GetLength();) {
        const int nSlash = csFull.Find('\\', nNext);
        const int nEnd = nSlash < 0 ? csFull.GetLength() : nSlash;
        if (!IsTrustedLevel(csFull.Left(nEnd), scopeOf(nEnd)))
            return FALSE;
        nNext = nSlash < 0 ? -1 : nSlash + 1;
    }
    return TRUE;
}

// The canonical path lies strictly below a top folder (or, with bTopCounts, is one) and every level
// from that top down to it is trusted, none of them a link.
BOOL IsInTrustedTree(const CString& csFull, BOOL bTopCounts)
{
    CStringList cslTops;
    GetAdminOnlyTops(cslTops);
    for (POSITION pos = cslTops.GetHeadPosition(); pos != NULL;) {
        CString csTop = cslTops.GetNext(pos);
        csTop.TrimRight('\\');
        if (bTopCounts && csFull.CompareNoCase(csTop) == 0)
            return !IsReparsePointPath(csTop) && IsTrustedAllTheWay(csTop, csTop);
        if (!IsPathBelow(csFull, csTop))
            continue;
        // The top folder itself is looked at too: a Program Files folder of the registry may have
        // been pointed anywhere.
        return !IsReparsePointPath(csTop) && !HasReparsePointBelow(csTop, csFull) && IsTrustedAllTheWay(csTop, csFull);
    }
    return FALSE;
}

} // namespace

BOOL IsInsideAdminOnlyTree(LPCSTR pszPath)
{
    CString csFull;
    if (pszPath == NULL || HasStreamName(pszPath) || GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES ||
        !GetCanonicalPath(pszPath, csFull) || HasStreamName(csFull))
        return FALSE;
    return IsInTrustedTree(csFull, FALSE);
}

BOOL IsNameInsideAdminOnlyTree(LPCSTR pszPath)
{
    CString csFull;
    if (pszPath == NULL || HasStreamName(pszPath) || GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES ||
        !GetCanonicalPath(pszPath, csFull) || HasStreamName(csFull) || IsReparsePointPath(pszPath) ||
        IsReparsePointPath(csFull))
        return FALSE;
    // A file right in a Program Files folder is held by the top folder itself.
    const int nLast = csFull.ReverseFind('\\');
    return nLast > 0 && IsInTrustedTree(csFull.Left(nLast), TRUE);
}
