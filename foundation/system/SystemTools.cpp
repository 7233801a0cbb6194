// Full paths of the system's tools and quoting of path arguments for their command lines.
#include "foundation/system/SystemTools.h"

#include "foundation/core/SystemExports.h"

namespace {

// The alias under the Windows folder through which a WOW64 process reaches the native system
// folder.
const char* const SYSNATIVE_FOLDER = "\\Sysnative";

SYSTEM_FOLDERS_WOW64_QUERY g_pfnFoldersWow64Query = IsRunningUnderWow64;

// The native system folder under WOW64 ("C:\Windows\Sysnative") into csFolder; FALSE when this
// process does not run under WOW64 or the alias is not there (older 64-bit Windows without it).
BOOL GetSysnativeFolder(CString& csFolder)
{
    if (!g_pfnFoldersWow64Query())
        return FALSE;
    char szWindows[MAX_PATH];
    UINT cch = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    CString csAlias = szWindows;
    csAlias.TrimRight('\\');
    csAlias += SYSNATIVE_FOLDER;
    DWORD dwAttributes = GetFileAttributesA(csAlias);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    csFolder = csAlias;
    return TRUE;
}

// A folder as one of the system's folder calls gives it, without a trailing backslash.
BOOL ReadSystemFolder(UINT(WINAPI* pfnRead)(LPSTR, UINT), CString& csFolder)
{
    char szFolder[MAX_PATH];
    UINT cch = pfnRead(szFolder, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    csFolder = szFolder;
    csFolder.TrimRight('\\');
    return TRUE;
}

BOOL GetSystemFolderText(CString& csFolder)
{
    return ReadSystemFolder(GetSystemDirectoryA, csFolder);
}

} // namespace

BOOL GetCompanionProgramFolder(CString& csFolder)
{
    return GetSysnativeFolder(csFolder) || GetSystemFolderText(csFolder);
}

BOOL GetSystemToolPath(LPCSTR pszToolFile, CString& csPath)
{
    CString csFolder;
    if (!GetCompanionProgramFolder(csFolder))
        return FALSE;
    csPath = csFolder + "\\" + pszToolFile;
    return TRUE;
}

BOOL GetOwnBitnessSystemFolder(CString& csFolder)
{
    return g_pfnFoldersWow64Query() ? ReadSystemFolder(GetSystemWow64DirectoryA, csFolder)
                                    : GetSystemFolderText(csFolder);
}

BOOL GetOwnBitnessSystemToolPath(LPCSTR pszToolFile, CString& csPath)
{
    CString csFolder;
    if (!GetOwnBitnessSystemFolder(csFolder))
        return FALSE;
    csPath = csFolder + "\\" + pszToolFile;
    return TRUE;
}

BOOL QuotePathArgument(LPCSTR pszPath, CString& csQuoted)
{
    csQuoted.Empty();
    if (pszPath == NULL || *pszPath == '\0' || strchr(pszPath, '"') != NULL)
        return FALSE;
    CString csPath = pszPath;
    // Command-line parsing reads "\"" as an escaped quote: double every trailing backslash.
    int nTrailing = 0;
    while (nTrailing < csPath.GetLength() && csPath[csPath.GetLength() - 1 - nTrailing] == '\\')
        ++nTrailing;
    csQuoted = "\"" + csPath;
    for (int i = 0; i < nTrailing; ++i)
        csQuoted += '\\';
    csQuoted += '"';
    return TRUE;
}

BOOL MapToNativeSystemFolder(CString& csProgram)
{
    CString csNative;
    CString csSystem;
    if (!GetSysnativeFolder(csNative) || !GetSystemFolderText(csSystem))
        return FALSE;
    BOOL bQuoted = csProgram.GetLength() >= 2 && csProgram[0] == '"';
    CString csPath = bQuoted ? csProgram.Mid(1) : csProgram;
    csSystem += "\\";
    if (csPath.GetLength() <= csSystem.GetLength() ||
        csPath.Left(csSystem.GetLength()).CompareNoCase(csSystem) != 0)
        return FALSE;
    csProgram = (bQuoted ? "\"" : "") + csNative + "\\" + csPath.Mid(csSystem.GetLength());
    return TRUE;
}

BOOL MapToChildVisibleFolder(CString& csFolder)
{
    CString csNative;
    CString csSystem;
    if (!GetSysnativeFolder(csNative) || !GetSystemFolderText(csSystem))
        return FALSE;
    const int nAlias = csNative.GetLength();
    if (csFolder.GetLength() < nAlias || csFolder.Left(nAlias).CompareNoCase(csNative) != 0 ||
        (csFolder.GetLength() > nAlias && csFolder[nAlias] != '\\'))
        return FALSE;
    csFolder = csSystem + csFolder.Mid(nAlias);
    return TRUE;
}

SYSTEM_FOLDERS_WOW64_QUERY SetSystemFoldersWow64Query(SYSTEM_FOLDERS_WOW64_QUERY pfnQuery)
{
    const SYSTEM_FOLDERS_WOW64_QUERY pfnPrevious = g_pfnFoldersWow64Query;
    g_pfnFoldersWow64Query = pfnQuery != NULL ? pfnQuery : IsRunningUnderWow64;
    return pfnPrevious;
}
