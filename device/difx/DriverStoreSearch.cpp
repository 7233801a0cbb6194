// The driver-store walk by content.
#include "device/difx/DriverStoreSearch.h"

#include "device/difx/DifxLibrary.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ComparableText.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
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

namespace {

// Calls pfnFound with each store INF of the same text, in listing order, until it answers FALSE.
template <typename FOUND>
void WalkStoreInfsByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, FOUND pfnFound)
{
    CComparableText wanted;
    if (pszStoreFolder == NULL || !wanted.Read(pszInfPath) || wanted.IsEmpty())
        return;
    CRedirectionOff redirectionOff;
    WIN32_FIND_DATAA package;
    CFindHandle hPackages(FindFirstFileA(CString(pszStoreFolder) + "\\*.*", &package));
    if (!hPackages.IsValid())
        return;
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
            if (candidate.Read(csInf) && candidate.SameAs(wanted) && !pfnFound(csInf))
                return;
        } while (FindNextFileA(hInfs.Get(), &inf));
    } while (FindNextFileA(hPackages.Get(), &package));
}

// The system's driver database, which names the store package of each published OEM INF.
#define DRIVER_DATABASE_INF_FILES_KEY "SYSTEM\\DriverDatabase\\DriverInfFiles\\"
#define DRIVER_DATABASE_ACTIVE_VALUE "Active"
// A package folder's name is its INF's name, then this, then the architecture and a hash.
#define DRIVER_STORE_PACKAGE_NAME_MARK ".inf_"

// A store package folder's name as the database gives it: one name, nothing that leaves the store.
BOOL IsPackageFolderName(const CString& csName)
{
    return !csName.IsEmpty() && csName.FindOneOf("\\/:") < 0 && csName != "." && csName != "..";
}

// The INF lies directly in the Windows INF folder, where the system publishes OEM INFs: its name is
// a published name. An INF of any other folder may carry a name the database knows for another
// package.
BOOL IsInInfFolder(LPCSTR pszInfPath)
{
    char szWindows[MAX_PATH] = {};
    const UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (pszInfPath == NULL || cch == 0 || cch >= MAX_PATH)
        return FALSE;
    CString csFolder = szWindows;
    csFolder.TrimRight('\\');
    csFolder += "\\INF\\";
    const CString csPath = pszInfPath;
    return csPath.GetLength() > csFolder.GetLength() &&
           csPath.Left(csFolder.GetLength()).CompareNoCase(csFolder) == 0 &&
           csPath.Mid(csFolder.GetLength()).FindOneOf("\\/") < 0;
}

} // namespace

BOOL FindStoreInfByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath)
{
    BOOL bFound = FALSE;
    WalkStoreInfsByContent(pszStoreFolder, pszInfPath, [&](const CString& csInf) {
        csStoreInfPath = csInf;
        bFound = TRUE;
        return FALSE;
    });
    return bFound;
}

int FindStoreInfsByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CStringList& cslStoreInfPaths)
{
    int nFound = 0;
    WalkStoreInfsByContent(pszStoreFolder, pszInfPath, [&](const CString& csInf) {
        cslStoreInfPaths.AddTail(csInf);
        ++nFound;
        return TRUE;
    });
    return nFound;
}

BOOL FindStoreInfByPublishedName(LPCSTR pszStoreFolder, LPCSTR pszOemInfName, CString& csStoreInfPath)
{
    if (pszStoreFolder == NULL || pszOemInfName == NULL || !IsPackageFolderName(pszOemInfName))
        return FALSE;
    const CString csKey = CString(DRIVER_DATABASE_INF_FILES_KEY) + pszOemInfName;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CString csPackage;
    if (key.ReadString(csKey.GetString(), DRIVER_DATABASE_ACTIVE_VALUE, csPackage) <= 0) {
        // The packages the database lists for the name, the one in use first.
        char szList[1024] = {};
        DWORD dwSize = sizeof szList - 2;
        if (!key.ReadValue(csKey.GetString(), "", szList, &dwSize))
            return FALSE;
        csPackage = szList;
    }
    csPackage.Trim();
    CString csLower = csPackage;
    csLower.MakeLower();
    const int nMark = csLower.Find(DRIVER_STORE_PACKAGE_NAME_MARK);
    if (!IsPackageFolderName(csPackage) || nMark <= 0)
        return FALSE;
    const CString csInf = CString(pszStoreFolder) + "\\" + csPackage + "\\" + csPackage.Left(nMark + 4);
    CRedirectionOff redirectionOff;
    if (GetFileAttributesA(csInf.GetString()) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    csStoreInfPath = csInf;
    return TRUE;
}

BOOL FindStoreInfOfPackageInf(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath)
{
    if (IsInInfFolder(pszInfPath)) {
        const CString csPath = pszInfPath;
        const CString csName = csPath.Mid(csPath.ReverseFind('\\') + 1);
        if (FindStoreInfByPublishedName(pszStoreFolder, csName.GetString(), csStoreInfPath))
            return TRUE;
    }
    return FindStoreInfByContent(pszStoreFolder, pszInfPath, csStoreInfPath);
}
