// The driver-store walk by content.
#include "device/difx/DriverStoreSearch.h"

#include "device/difx/DifxLibrary.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ComparableText.h"
#include "foundation/system/FsRedirection.h"

#include <string>
#include <vector>

namespace {

BOOL IsDotName(const char* pszName)
{
    return lstrcmpA(pszName, ".") == 0 || lstrcmpA(pszName, "..") == 0;
}

} // namespace

BOOL FindDriverStoreFolder(CString& csStoreFolder)
{
    CString csSystem;
    if (!GetWindowsFolderText(csSystem))
        return FALSE;
    csSystem += "\\SYSTEM32";
    CRedirectionOff redirectionOff;
    CFileUtils files;
    for (const char* pszFolder : {DRIVER_STORE_FOLDER, DRIVER_STORE_OLD_FOLDER}) {
        CString csFolder = csSystem + pszFolder;
        if (files.IsFolderExist(csFolder)) {
            csStoreFolder = csFolder;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL FindStoreInfByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath)
{
    CComparableText wanted;
    if (pszStoreFolder == NULL || !wanted.Read(pszInfPath) || wanted.IsEmpty())
        return FALSE;
    CRedirectionOff redirectionOff;
    WIN32_FIND_DATAA package;
    CFindHandle hPackages(FindFirstFileA(CString(pszStoreFolder) + "\\*.*", &package));
    if (!hPackages.IsValid())
        return FALSE;
    CComparableText candidate;
    do {
        if (!(package.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotName(package.cFileName))
            continue;
        CString csPackage = CString(pszStoreFolder) + "\\" + package.cFileName;
        WIN32_FIND_DATAA inf;
        CFindHandle hInfs(FindFirstFileA(csPackage + "\\*.INF", &inf));
        if (!hInfs.IsValid())
            continue;
        do {
            if (inf.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            CString csInf = csPackage + "\\" + inf.cFileName;
            if (candidate.Read(csInf) && candidate.SameAs(wanted)) {
                csStoreInfPath = csInf;
                return TRUE;
            }
        } while (FindNextFileA(hInfs.Get(), &inf));
    } while (FindNextFileA(hPackages.Get(), &package));
    return FALSE;
}
