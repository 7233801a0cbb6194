// Whether two paths name one file.
#include "foundation/files/SameFile.h"

#include "foundation/core/OwnedHandles.h"

namespace {

// The volume and index of a file (or folder), when it can be opened for its attributes.
BOOL GetFileIdentity(LPCSTR pszPath, BY_HANDLE_FILE_INFORMATION& info)
{
    // Access 0 asks for attributes only, and full sharing avoids conflicts with other users of the
    // file. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder. Links are followed, so a link
    // counts as its target.
    CKernelHandle hFile(CreateFileA(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL));
    return hFile.IsValid() && GetFileInformationByHandle(hFile.Get(), &info);
}

// A file index is unique only within its volume, so the serial number and both halves of the index
// must agree.
BOOL SameIdentity(const BY_HANDLE_FILE_INFORMATION& first, const BY_HANDLE_FILE_INFORMATION& second)
{
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

BOOL SameFullPath(LPCSTR pszFirst, LPCSTR pszSecond)
{
    char szFirst[MAX_PATH] = {};
    char szSecond[MAX_PATH] = {};
    const DWORD cchFirst = GetFullPathNameA(pszFirst, MAX_PATH, szFirst, NULL);
    const DWORD cchSecond = GetFullPathNameA(pszSecond, MAX_PATH, szSecond, NULL);
    // If either path cannot be resolved, the two texts are compared as given, never a resolved one
    // with an unresolved one.
    if (cchFirst == 0 || cchFirst >= MAX_PATH || cchSecond == 0 || cchSecond >= MAX_PATH)
        return lstrcmpiA(pszFirst, pszSecond) == 0;
    return lstrcmpiA(szFirst, szSecond) == 0;
}

} // namespace

// The text comparison comes first because it also works for a file that does not exist:
// "C:\a\..\b" equals "c:\B". The identities then catch different spellings of an existing file,
// such as short names or hard links.
BOOL IsSameFile(LPCSTR pszFirst, LPCSTR pszSecond)
{
    if (pszFirst == NULL || pszSecond == NULL)
        return FALSE;
    if (SameFullPath(pszFirst, pszSecond))
        return TRUE;
    BY_HANDLE_FILE_INFORMATION first = {}, second = {};
    return GetFileIdentity(pszFirst, first) && GetFileIdentity(pszSecond, second) && SameIdentity(first, second);
}

// Both handles stay open and remain the caller's. A handle that is NULL or INVALID_HANDLE_VALUE
// gives FALSE, even when both are.
BOOL IsSameFileByHandle(HANDLE hFirst, HANDLE hSecond)
{
    BY_HANDLE_FILE_INFORMATION first = {}, second = {};
    return hFirst != NULL && hFirst != INVALID_HANDLE_VALUE && hSecond != NULL && hSecond != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(hFirst, &first) && GetFileInformationByHandle(hSecond, &second) &&
           SameIdentity(first, second);
}
