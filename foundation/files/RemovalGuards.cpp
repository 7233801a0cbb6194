// Where recorded paths may lead a deletion. Program Files is taken from the registry, never from
// the environment, and every path is compared in its canonical form, so that "..", short names
// or a differently spelt prefix cannot carry a deletion elsewhere.
#include "foundation/files/RemovalGuards.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/system/OSVersion.h"
#include "foundation/system/SystemFolders.h"

namespace {

#define CURRENT_VERSION_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
const char* const kProgramFilesValues[] = {"ProgramFilesDir", "ProgramFilesDir (x86)"};
const char* const kCommonFilesValues[] = {"CommonFilesDir", "CommonFilesDir (x86)"};

// Folders directly below Program Files that belong to the system or are shared by many programs.
const char* const kSharedFolderNames[] = {
    "COMMON FILES",  "INTERNET EXPLORER",     "MICROSOFT.NET",         "REFERENCE ASSEMBLIES",
    "MSBUILD",       "UNINSTALL INFORMATION", "MODIFIABLEWINDOWSAPPS",
};
// Any folder whose name begins so ("Windows NT", "WindowsApps", "Windows Defender", ...).
#define SYSTEM_FOLDER_PREFIX "WINDOWS"

BOOL HasDrivePrefix(const CString& csPath)
{
    return csPath.GetLength() >= 3 && isalpha(static_cast<unsigned char>(csPath[0])) && csPath[1] == ':' &&
           csPath[2] == '\\';
}

void AddCanonical(CStringList& list, const CString& csPath)
{
    CString csFull;
    if (!csPath.IsEmpty() && GetCanonicalPath(csPath, csFull) && list.Find(csFull) == NULL)
        list.AddTail(csFull);
}

void ReadFolderValues(CStringList& list, DWORD dwView, const char* const* ppszValues, size_t nValues)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, dwView);
    for (size_t i = 0; i < nValues; ++i) {
        CString csFolder;
        if (key.ReadString(CURRENT_VERSION_KEY, ppszValues[i], csFolder) > 0)
            AddCanonical(list, csFolder);
    }
}

void ReadProgramFilesFromRegistry(CStringList& cslProgramFiles, CStringList& cslProtected)
{
    const size_t nProgramFiles = sizeof(kProgramFilesValues) / sizeof(kProgramFilesValues[0]);
    const size_t nCommonFiles = sizeof(kCommonFilesValues) / sizeof(kCommonFilesValues[0]);
    ReadFolderValues(cslProgramFiles, 0, kProgramFilesValues, nProgramFiles);
    ReadFolderValues(cslProtected, 0, kCommonFilesValues, nCommonFiles);
    if (IsOS64Bit()) {
        ReadFolderValues(cslProgramFiles, KEY_WOW64_64KEY, kProgramFilesValues, nProgramFiles);
        ReadFolderValues(cslProtected, KEY_WOW64_64KEY, kCommonFilesValues, nCommonFiles);
    }
}

PROGRAM_FILES_READER g_pfnProgramFilesReader = ReadProgramFilesFromRegistry;

// The canonical form of a path that may not exist (a deleted file's): the nearest existing folder
// above it is resolved (short names made long) and the rest is appended as given.
BOOL GetCanonicalPathOfAny(const CString& csPath, CString& csFullPath)
{
    char szFull[MAX_PATH];
    DWORD cchFull = GetFullPathNameA(csPath, MAX_PATH, szFull, NULL);
    if (cchFull == 0 || cchFull >= MAX_PATH)
        return FALSE;
    CString csHead(szFull);
    CString csTail;
    while (GetFileAttributesA(csHead) == INVALID_FILE_ATTRIBUTES) {
        int nLast = csHead.ReverseFind('\\');
        if (nLast < 0)
            return FALSE;
        csTail = csHead.Mid(nLast) + csTail;
        csHead = csHead.Left(nLast);
    }
    if (!GetCanonicalPath(csHead, csFullPath))
        return FALSE;
    csFullPath.TrimRight('\\');
    csFullPath += csTail;
    csFullPath.TrimRight('\\');
    // A bare drive keeps its backslash, as GetCanonicalPath spells it.
    if (csFullPath.GetLength() == 2)
        csFullPath += '\\';
    return TRUE;
}

// The wide path in the program's narrow text; FALSE when it has a character that text lacks (such
// a path can name no folder of the narrow-text lists).
BOOL NarrowPath(LPCWSTR pszPath, CString& csPath)
{
    if (pszPath == NULL)
        return FALSE;
    char szPath[MAX_PATH];
    BOOL bDefaultUsed = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, pszPath, -1, szPath, MAX_PATH, NULL, &bDefaultUsed);
    if (n <= 0 || bDefaultUsed)
        return FALSE;
    csPath = szPath;
    return TRUE;
}

// TRUE when the canonical form of the path and one of the Program Files folders pass the test.
BOOL AnyProgramFilesFolder(LPCSTR pszPath, BOOL (*pfnTest)(const CString& csFull, const CString& csProgramFiles))
{
    CString csFull;
    if (pszPath == NULL || !GetCanonicalPathOfAny(pszPath, csFull))
        return FALSE;
    CStringList cslProgramFiles;
    CStringList cslProtected;
    GetProgramFilesFolders(cslProgramFiles, cslProtected);
    for (POSITION pos = cslProgramFiles.GetHeadPosition(); pos != NULL;) {
        if (pfnTest(csFull, cslProgramFiles.GetNext(pos)))
            return TRUE;
    }
    return FALSE;
}

BOOL IsLink(const CString& csPath)
{
    DWORD dwAttributes = GetFileAttributesA(csPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

BOOL GetCanonicalPath(LPCSTR pszPath, CString& csFullPath)
{
    if (pszPath == NULL || *pszPath == '\0')
        return FALSE;
    char szFull[MAX_PATH];
    DWORD cchFull = GetFullPathNameA(pszPath, MAX_PATH, szFull, NULL);
    if (cchFull == 0 || cchFull >= MAX_PATH)
        return FALSE;
    char szLong[MAX_PATH];
    DWORD cchLong = GetLongPathNameA(szFull, szLong, MAX_PATH);
    CString csPath = (cchLong != 0 && cchLong < MAX_PATH) ? szLong : szFull;
    // GetFullPathName also accepts a relative path; only one that started with a drive counts.
    CString csGiven(pszPath);
    if (!HasDrivePrefix(csGiven) || !HasDrivePrefix(csPath))
        return FALSE;
    while (csPath.GetLength() > 3 && csPath[csPath.GetLength() - 1] == '\\')
        csPath = csPath.Left(csPath.GetLength() - 1);
    csFullPath = csPath;
    return TRUE;
}

BOOL IsPathBelow(const CString& csFullPath, const CString& csFullFolder)
{
    if (csFullFolder.IsEmpty())
        return FALSE;
    CString csPrefix = csFullFolder;
    if (csPrefix[csPrefix.GetLength() - 1] != '\\')
        csPrefix += '\\';
    return csFullPath.GetLength() > csPrefix.GetLength() &&
           csFullPath.Left(csPrefix.GetLength()).CompareNoCase(csPrefix) == 0;
}

BOOL IsRemovableProgramFolderPath(const CString& csFullFolder, const CStringList& cslProgramFiles,
                                  const CStringList& cslProtected)
{
    for (POSITION pos = cslProtected.GetHeadPosition(); pos != NULL;) {
        const CString& csProtected = cslProtected.GetNext(pos);
        if (csFullFolder.CompareNoCase(csProtected) == 0 || IsPathBelow(csFullFolder, csProtected))
            return FALSE;
    }
    BOOL bBelow = FALSE;
    for (POSITION pos = cslProgramFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csProgramFiles = cslProgramFiles.GetNext(pos);
        if (!IsPathBelow(csFullFolder, csProgramFiles))
            continue;
        // The first folder level below Program Files decides whether the tree is shared.
        CString csRest = csFullFolder.Mid(csProgramFiles.GetLength() + 1);
        int nSlash = csRest.Find('\\');
        CString csFirst = nSlash < 0 ? csRest : csRest.Left(nSlash);
        csFirst.MakeUpper();
        if (csFirst.IsEmpty() || csFirst.Find(SYSTEM_FOLDER_PREFIX) == 0)
            return FALSE;
        for (const char* pszShared : kSharedFolderNames) {
            if (csFirst == pszShared)
                return FALSE;
        }
        bBelow = TRUE;
    }
    return bBelow;
}

void GetProgramFilesFolders(CStringList& cslProgramFiles, CStringList& cslProtected)
{
    CStringList cslRead;
    CStringList cslReadProtected;
    g_pfnProgramFilesReader(cslRead, cslReadProtected);
    for (POSITION pos = cslRead.GetHeadPosition(); pos != NULL;)
        AddCanonical(cslProgramFiles, cslRead.GetNext(pos));
    for (POSITION pos = cslReadProtected.GetHeadPosition(); pos != NULL;)
        AddCanonical(cslProtected, cslReadProtected.GetNext(pos));
}

PROGRAM_FILES_READER SetProgramFilesReader(PROGRAM_FILES_READER pfnReader)
{
    PROGRAM_FILES_READER pfnPrevious = g_pfnProgramFilesReader;
    g_pfnProgramFilesReader = pfnReader != NULL ? pfnReader : ReadProgramFilesFromRegistry;
    return pfnPrevious;
}

BOOL IsProgramFilesFolder(LPCSTR pszPath)
{
    return AnyProgramFilesFolder(pszPath, [](const CString& csFull, const CString& csProgramFiles) {
        return csFull.CompareNoCase(csProgramFiles) == 0 ? TRUE : FALSE;
    });
}

BOOL IsProgramFilesFolder(LPCWSTR pszPath)
{
    CString csPath;
    return NarrowPath(pszPath, csPath) && IsProgramFilesFolder(csPath);
}

BOOL IsBelowProgramFiles(LPCSTR pszPath) { return AnyProgramFilesFolder(pszPath, IsPathBelow); }

BOOL IsRemovableProgramFolder(LPCSTR pszFolder)
{
    CString csFull;
    if (!GetCanonicalPath(pszFolder, csFull) || IsLink(csFull))
        return FALSE;
    CStringList cslProgramFiles;
    CStringList cslProtected;
    GetProgramFilesFolders(cslProgramFiles, cslProtected);
    return IsRemovableProgramFolderPath(csFull, cslProgramFiles, cslProtected);
}

BOOL IsInsideWindowsTempFolder(LPCSTR pszPath)
{
    char szTemp[MAX_PATH];
    CString csTemp;
    CString csFull;
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, FALSE) || !GetCanonicalPath(szTemp, csTemp) ||
        !GetCanonicalPath(pszPath, csFull) || IsLink(csFull))
        return FALSE;
    return IsPathBelow(csFull, csTemp);
}
