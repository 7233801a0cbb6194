// The driver-store walk by content.
#include "device/difx/DriverStoreSearch.h"

#include "device/difx/DifxLibrary.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/ComparableText.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/system/FsRedirection.h"

#include <string>
#include <vector>

namespace {

// Links a driver package's INF to its published OEM INF and to its copy in the driver store. There
// are two routes: the driver database in the registry, which leads from a published name to a
// package folder, and a comparison of INF texts. FindStoreInfOfPackageInf joins them, taking the
// database's answer first and walking the store only when no database record is found. A text
// match counts only when it is the single one. Results are handed back through reference
// parameters that are written only on success, and the store itself is read with file-system
// redirection off.
BOOL IsDotName(const char* pszName)
{
    return lstrcmpA(pszName, ".") == 0 || lstrcmpA(pszName, "..") == 0;
}

} // namespace

// Tries the newer folder name before the older one, so with both present the result is, for
// example, "C:\Windows\SYSTEM32\DriverStore\FileRepository". csStoreFolder keeps its old value
// when the answer is FALSE.
BOOL FindDriverStoreFolder(CString& csStoreFolder)
{
    CString csSystem;
    if (!GetWindowsFolderText(csSystem))
        return FALSE;
    csSystem += "\\SYSTEM32";
    // The candidate paths run through System32, which 64-bit Windows can redirect to SysWOW64 for
    // a 32-bit process; this object must outlive the folder checks below.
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
    // The wanted text is read before any folder is listed, so a missing, unreadable or empty INF
    // ends the walk without a visit. An empty text is refused because it would match every other
    // empty INF.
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
        // Only real subfolders are packages; "." and ".." would lead back to the store folder or
        // out to its parent. The continue still runs the FindNextFileA in the loop condition, so
        // skipping an entry moves on to the next one.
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
            // The order of the tests matters: an unreadable candidate fails the first one and the
            // walk goes on, and pfnFound is called only for a match. Its FALSE ends both loops at
            // once.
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
    // Guards both the names read from the database and the INF names callers pass in. Separators,
    // a colon and the dot names are refused because the name is joined into a path or a registry
    // key and must stay one level deep.
    return !csName.IsEmpty() && csName.FindOneOf("\\/:") < 0 && csName != "." && csName != "..";
}

// The Windows INF folder with its trailing backslash; empty when the Windows folder is unknown.
CString InfFolder()
{
    char szWindows[MAX_PATH] = {};
    const UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    // GetWindowsDirectoryA answers 0 on failure and the size it needs when the buffer is too
    // small, so a count of MAX_PATH or more means that szWindows holds no usable path.
    if (cch == 0 || cch >= MAX_PATH)
        return CString();
    CString csFolder = szWindows;
    // A Windows folder at a drive's root already ends in a backslash; trimming first keeps the
    // joined path to exactly one, which the prefix comparison in IsPublishedOemInf relies on.
    csFolder.TrimRight('\\');
    return csFolder + "\\INF\\";
}

} // namespace

// Appends without clearing the list, so the count covers this call's matches only. 0 also stands
// for a null argument or a package INF that is unreadable or empty.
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

BOOL FindStorePackageByPublishedName(LPCSTR pszOemInfName, CString& csPackage)
{
    // The name becomes the last part of a registry key path, so a backslash in it would reach a
    // different key.
    if (pszOemInfName == NULL || !IsPackageFolderName(pszOemInfName))
        return FALSE;
    const CString csKey = CString(DRIVER_DATABASE_INF_FILES_KEY) + pszOemInfName;
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CString csRecorded;
    if (key.ReadString(csKey.GetString(), DRIVER_DATABASE_ACTIVE_VALUE, csRecorded) <= 0) {
        // The packages the database lists for the name, the one in use first.
        char szList[1024] = {};
        // Two bytes of the zeroed buffer are held back, so at most 1022 are filled and the text
        // stays terminated even when the stored data is not.
        DWORD dwSize = sizeof szList - 2;
        if (!key.ReadValue(csKey.GetString(), "", szList, &dwSize))
            return FALSE;
        // The assignment stops at the first zero byte, which takes just the first string of a
        // multi-string list.
        csRecorded = szList;
    }
    csRecorded.Trim();
    CString csLower = csRecorded;
    csLower.MakeLower();
    // A position of 0 is refused along with -1: a folder name that begins with the mark has no INF
    // name in front of it. The search runs on a lower-case copy so that csPackage keeps the
    // recorded spelling.
    if (!IsPackageFolderName(csRecorded) || csLower.Find(DRIVER_STORE_PACKAGE_NAME_MARK) <= 0)
        return FALSE;
    csPackage = csRecorded;
    return TRUE;
}

BOOL FindStoreInfByPublishedName(LPCSTR pszStoreFolder, LPCSTR pszOemInfName, CString& csStoreInfPath)
{
    CString csPackage;
    if (pszStoreFolder == NULL || !FindStorePackageByPublishedName(pszOemInfName, csPackage))
        return FALSE;
    CString csLower = csPackage;
    csLower.MakeLower();
    const int nMark = csLower.Find(DRIVER_STORE_PACKAGE_NAME_MARK);
    // For "tlvr.inf_amd64_1a2b" the mark is at 4, and Left(8) gives "tlvr.inf": the 4 added
    // characters are ".inf" without the underscore. The mark is certain to be found, as
    // FindStorePackageByPublishedName refuses names without it.
    const CString csInf = CString(pszStoreFolder) + "\\" + csPackage + "\\" + csPackage.Left(nMark + 4);
    CRedirectionOff redirectionOff;
    if (GetFileAttributesA(csInf.GetString()) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    csStoreInfPath = csInf;
    return TRUE;
}

BOOL IsPublishedOemInf(LPCSTR pszInfPath)
{
    const CString csFolder = InfFolder();
    if (pszInfPath == NULL || csFolder.IsEmpty())
        return FALSE;
    const CString csPath = pszInfPath;
    // The length test comes first so that the folder path alone, with no file name after it, is
    // refused.
    if (csPath.GetLength() <= csFolder.GetLength() || csPath.Left(csFolder.GetLength()).CompareNoCase(csFolder) != 0)
        return FALSE;
    CString csName = csPath.Mid(csFolder.GetLength());
    csName.MakeUpper();
    // "OEM" and ".INF" make 7 characters, so a longer name has at least one between them:
    // "OEM1.INF" has 8 and passes. A separator in the rest would mean a subfolder, not the INF
    // folder itself.
    return csName.FindOneOf("\\/:") < 0 && csName.GetLength() > 7 && csName.Left(3) == "OEM" &&
           csName.Right(4) == ".INF";
}

BOOL FindOemCopyOfPackageInf(LPCSTR pszInfPath, CString& csOemInfPath)
{
    LOG_SCOPE("FindOemCopyOfPackageInf : %s", pszInfPath != NULL ? pszInfPath : "");
    // A published INF answers for itself without its text being read, even when other OEM INFs
    // hold the same text.
    if (IsPublishedOemInf(pszInfPath)) {
        csOemInfPath = pszInfPath;
        return TRUE;
    }
    CComparableText wanted;
    const CString csFolder = InfFolder();
    if (pszInfPath == NULL || csFolder.IsEmpty() || !wanted.Read(pszInfPath) || wanted.IsEmpty())
        return FALSE;
    CStringList cslOemInfs;
    GetFileList(cslOemInfs, csFolder + "OEM*.INF", FALSE, TRUE, TRUE);
    CStringList cslCopies;
    CComparableText candidate;
    for (POSITION pos = cslOemInfs.GetHeadPosition(); pos != NULL;) {
        const CString& csOemInf = cslOemInfs.GetNext(pos);
        // The pattern also matches "OEM.INF", which IsPublishedOemInf turns down; that cheap name
        // test runs before the file is read.
        if (IsPublishedOemInf(csOemInf.GetString()) && candidate.Read(csOemInf.GetString()) && candidate.SameAs(wanted))
            cslCopies.AddTail(csOemInf);
    }
    // With two equal copies nothing tells which one belongs to this package, so several are
    // treated like none.
    if (cslCopies.GetCount() != 1) {
        _log.Line("%d published OEM INFs hold its text: none of them is taken for its copy",
                  static_cast<int>(cslCopies.GetCount()));
        return FALSE;
    }
    csOemInfPath = cslCopies.GetHead();
    _log.Exit("FindOemCopyOfPackageInf : %s", csOemInfPath.GetString());
    return TRUE;
}

BOOL FindStoreInfOfPackageInf(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath)
{
    LOG_SCOPE("FindStoreInfOfPackageInf : %s", pszInfPath != NULL ? pszInfPath : "");
    if (pszStoreFolder == NULL || pszInfPath == NULL)
        return FALSE;
    CString csOemInf;
    if (FindOemCopyOfPackageInf(pszInfPath, csOemInf)) {
        const CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
        CString csPackage;
        // Once the database names a package, the result is final, even if its INF is not in the
        // store. Falling through to the text search could then pick a different package with the
        // same text.
        if (FindStorePackageByPublishedName(csName.GetString(), csPackage)) {
            // The database knows the published name: its package is the one, or none is.
            const BOOL bFound = FindStoreInfByPublishedName(pszStoreFolder, csName.GetString(), csStoreInfPath);
            if (!bFound)
                _log.Failure("the package %s the driver database names for %s is not in the store",
                             csPackage.GetString(), csName.GetString());
            return bFound;
        }
    }
    // Reached when the INF has no single OEM copy or the database gives no package for its name.
    CStringList cslFound;
    const int nFound = FindStoreInfsByContent(pszStoreFolder, pszInfPath, cslFound);
    if (nFound != 1) {
        _log.Line("%d store packages hold its text: none of them is taken for its package", nFound);
        return FALSE;
    }
    csStoreInfPath = cslFound.GetHead();
    _log.Exit("FindStoreInfOfPackageInf : %s", csStoreInfPath.GetString());
    return TRUE;
}
