// The two list builders over the system's find calls. They report nothing: a pattern that
// matches nothing, or a folder that cannot be listed, leaves the list as it was.
#include "foundation/files/FileList.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/PathText.h"

namespace {

// The text up to and including the last backslash (empty without one), and the rest.
void SplitSearchPath(const CString& csSearchPath, CString& csFolder, CString& csName)
{
    int nLast = csSearchPath.ReverseFind('\\');
    csFolder = csSearchPath.Left(nLast + 1);
    csName = csSearchPath.Mid(nLast + 1);
}

} // namespace

void GetFileList(CStringList& list, const CString& csSearchPath, BOOL bRecurse, BOOL bUpperCase,
                 BOOL bFullPath)
{
    CString csFolder;
    CString csName;
    SplitSearchPath(csSearchPath, csFolder, csName);
    WIN32_FIND_DATAA findData;
    CFindHandle hFind(FindFirstFileA(csSearchPath, &findData));
    if (!hFind.IsValid())
        return;
    do {
        // A link would bring what it leads to into a package or a copy: it is neither listed nor
        // entered.
        if (IsDotEntry(findData.cFileName) || (findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (IsFolderEntry(findData)) {
            if (bRecurse)
                GetFileList(list, csFolder + findData.cFileName + "\\" + csName, bRecurse, bUpperCase, bFullPath);
            continue;
        }
        CString csText = bFullPath ? csFolder + findData.cFileName : CString(findData.cFileName);
        if (bUpperCase)
            csText.MakeUpper();
        list.AddTail(csText);
    } while (FindNextFileA(hFind.Get(), &findData));
}

void GetFolderList(CStringList& list, const CString& csSearchPath, BOOL bNameOnly, BOOL bRecurse)
{
    CString csFolder;
    CString csName;
    SplitSearchPath(csSearchPath, csFolder, csName);
    WIN32_FIND_DATAA findData;
    CFindHandle hFind(FindFirstFileA(csSearchPath, &findData));
    if (!hFind.IsValid())
        return;
    do {
        if (!IsFolderEntry(findData) || IsDotEntry(findData.cFileName))
            continue;
        CString csFullPath = csFolder + findData.cFileName;
        // The search below a folder always starts from its full path: a bare name would be
        // looked for in the current folder instead.
        if (bRecurse)
            GetFolderList(list, csFullPath + "\\*.*", FALSE, TRUE);
        CString csText = bNameOnly ? CString(findData.cFileName) : csFullPath;
        csText.MakeUpper();
        list.AddTail(csText);
    } while (FindNextFileA(hFind.Get(), &findData));
}

CFileList::CFileList(LPCSTR pszSearchPath, BOOL bRecurse, BOOL bUpperCase, BOOL bFullPath)
    : CStringList(FILE_LIST_BLOCK_SIZE)
{
    CString csSearchPath(pszSearchPath);
    RemoveAll();
    GetFileList(*this, csSearchPath, bRecurse, bUpperCase, bFullPath);
}
