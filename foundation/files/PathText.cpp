// Small helpers on path texts.
#include "foundation/files/PathText.h"

#include "foundation/system/SystemFolders.h"

#include <string.h>

namespace {

// Accepts "\", "C:" and "C:\"; the character before the colon is not checked to be a letter.
template <typename Char>
BOOL IsDriveTopText(const Char* pszPath)
{
    if (pszPath == NULL)
        return FALSE;
    size_t nLength = 0;
    // Counting stops at 4, one more than the longest accepted form, so "C:\a" and any longer path
    // fail without being measured to their end.
    while (pszPath[nLength] != 0 && nLength < 4)
        ++nLength;
    if (nLength == 1)
        return pszPath[0] == '\\';
    return (nLength == 2 || (nLength == 3 && pszPath[2] == '\\')) && pszPath[1] == ':';
}

} // namespace

BOOL IsDriveTop(LPCSTR pszPath) { return IsDriveTopText(pszPath); }

BOOL IsDriveTop(LPCWSTR pszPath) { return IsDriveTopText(pszPath); }

// Cuts at the last backslash: "C:\a\b" gives "C:\a", and "C:\a" gives "C:" without a backslash. A
// path without one is copied whole and still answers TRUE.
BOOL GetParentFolder(LPCSTR pszPath, LPSTR pszParent, DWORD cchParent)
{
    if (pszParent == NULL || cchParent == 0) {
        return FALSE;
    }
    if (pszPath == NULL) {
        pszParent[0] = '\0';
        return FALSE;
    }
    const char* pszLastBackslash = strrchr(pszPath, '\\');
    size_t cchResult = pszLastBackslash != NULL ? static_cast<size_t>(pszLastBackslash - pszPath) : strlen(pszPath);
    // One more for the end mark: "C:" needs a buffer of 3. A result that does not fit leaves an
    // empty text, never a shortened path.
    if (cchResult + 1 > cchParent) {
        pszParent[0] = '\0';
        return FALSE;
    }
    // memmove, because the caller may pass the same buffer as path and parent.
    memmove(pszParent, pszPath, cchResult);
    pszParent[cchResult] = '\0';
    return TRUE;
}

BOOL IsDotEntry(LPCSTR pszName) { return lstrcmpiA(pszName, ".") == 0 || lstrcmpiA(pszName, "..") == 0; }

BOOL IsDotEntry(LPCWSTR pszName) { return lstrcmpiW(pszName, L".") == 0 || lstrcmpiW(pszName, L"..") == 0; }

BOOL IsFolderEntry(const WIN32_FIND_DATAA& findData)
{
    return (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Unlike GetParentFolder, a path without a backslash gives an empty text here.
CString FolderOf(const CString& csPath)
{
    int nLast = csPath.ReverseFind('\\');
    return nLast < 0 ? CString() : csPath.Left(nLast);
}

void StripQuotes(CString& csText)
{
    if (!csText.IsEmpty() && csText[0] == '"') {
        csText = csText.Mid(1);
    }
    // The length is taken after the first cut, so a text of a single quote is empty by now and is
    // not indexed. Each end is stripped on its own, paired or not.
    int nLength = csText.GetLength();
    if (nLength > 0 && csText[nLength - 1] == '"') {
        csText = csText.Left(nLength - 1);
    }
}

void GetSearchPathList(LPCSTR pszPathList, CStringList& cslPaths, BOOL bWithoutBackslash)
{
    char szFolder[MAX_PATH];
    // The module's folder goes in ahead of the items from the list, so a search in list order
    // meets it before them.
    if (GetModuleFolder(szFolder, bWithoutBackslash)) {
        cslPaths.AddTail(szFolder);
    }

    if (pszPathList == NULL) {
        return;
    }
    CString csList(pszPathList);
    int iStart = 0;
    for (int iComma = csList.Find(',', iStart); iComma >= 0; iComma = csList.Find(',', iStart)) {
        CString csItem = csList.Mid(iStart, iComma - iStart);
        csItem.Trim();
        // The search covers what the caller's list already held and the module's folder, so an
        // item equal to one of those is not added again.
        if (!csItem.IsEmpty() && cslPaths.Find(csItem) == NULL) {
            cslPaths.AddTail(csItem);
        }
        iStart = iComma + 1;
    }
}
