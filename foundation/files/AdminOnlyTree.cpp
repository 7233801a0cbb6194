// The administrators-only trees: the Program Files folders and the Windows folder, each level of the
// way owned by a trusted owner and none of them a link.
#include "foundation/files/AdminOnlyTree.h"

#include "foundation/files/AdminOnlyFolder.h"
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

// Every level from the top folder down to the path itself has a trusted owner.
BOOL IsOwnedAllTheWay(const CString& csTop, const CString& csFull)
{
    if (!IsOwnedByTrustedOwner(csTop))
        return FALSE;
    for (int nNext = csTop.GetLength() + 1; nNext > 0 && nNext <= csFull.GetLength();) {
        const int nSlash = csFull.Find('\\', nNext);
        const CString csLevel = nSlash < 0 ? csFull : csFull.Left(nSlash);
        if (!IsOwnedByTrustedOwner(csLevel))
            return FALSE;
        nNext = nSlash < 0 ? -1 : nSlash + 1;
    }
    return TRUE;
}

} // namespace

BOOL IsInsideAdminOnlyTree(LPCSTR pszPath)
{
    CString csFull;
    if (pszPath == NULL || GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES || !GetCanonicalPath(pszPath, csFull))
        return FALSE;
    CStringList cslTops;
    GetAdminOnlyTops(cslTops);
    for (POSITION pos = cslTops.GetHeadPosition(); pos != NULL;) {
        CString csTop = cslTops.GetNext(pos);
        csTop.TrimRight('\\');
        if (!IsPathBelow(csFull, csTop))
            continue;
        // The top folder itself is looked at too: a Program Files folder of the registry may have
        // been pointed anywhere.
        return !IsReparsePointPath(csTop) && !HasReparsePointBelow(csTop, csFull) && IsOwnedAllTheWay(csTop, csFull);
    }
    return FALSE;
}
