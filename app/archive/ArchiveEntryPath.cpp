// Checks that keep the entries of an archive inside the folder they are extracted to.
#include "app/archive/ArchiveEntryPath.h"

#include "app/archive/SelfExtractCodes.h"

#include <string.h>

namespace {

// Names Windows maps to devices whatever folder they stand in, also with an extension.
const char* const kDeviceNames[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

BOOL IsDeviceName(const CString& csName)
{
    CString csBase = csName.SpanExcluding(".");
    csBase.TrimRight(' ');
    for (const char* pszDevice : kDeviceNames) {
        if (csBase.CompareNoCase(pszDevice) == 0)
            return TRUE;
    }
    return FALSE;
}

// The full, normalised form of a path as Windows will open it; empty when it cannot be formed.
CString FullPath(const CString& csPath)
{
    DWORD dwNeeded = GetFullPathNameA(csPath, 0, NULL, NULL);
    if (dwNeeded == 0)
        return CString();
    CString csFull;
    char* pszBuffer = csFull.GetBuffer((int)dwNeeded);
    DWORD dwLength = GetFullPathNameA(csPath, dwNeeded, pszBuffer, NULL);
    csFull.ReleaseBuffer(dwLength < dwNeeded ? (int)dwLength : 0);
    return csFull;
}

BOOL IsUnder(const CString& csFullPath, const CString& csFullFolder)
{
    int nFolder = csFullFolder.GetLength();
    return nFolder > 0 && csFullPath.GetLength() > nFolder &&
           csFullPath.Left(nFolder).CompareNoCase(csFullFolder) == 0;
}

// TRUE when the test holds for a level of the folder; empty levels are tested as empty names.
BOOL AnyLevel(const CString& csFolder, BOOL (*pfnTest)(const CString&))
{
    int iStart = 0;
    for (;;) {
        const int iEnd = csFolder.Find('\\', iStart);
        if (pfnTest(iEnd < 0 ? csFolder.Mid(iStart) : csFolder.Mid(iStart, iEnd - iStart)))
            return TRUE;
        if (iEnd < 0)
            return FALSE;
        iStart = iEnd + 1;
    }
}

} // namespace

BOOL IsShortNameShaped(const CString& csName)
{
    if (csName.Find('~') < 0)
        return FALSE;
    const int nDot = csName.Find('.');
    if (nDot < 0)
        return csName.GetLength() <= 8;
    return nDot <= 8 && csName.Find('.', nDot + 1) < 0 && csName.GetLength() - nDot - 1 <= 3;
}

BOOL IsShortNameShapedEntry(const CString& csFolder, const CString& csName)
{
    return IsShortNameShaped(csName) || AnyLevel(csFolder, IsShortNameShaped);
}

BOOL IsSafeArchiveName(const CString& csName)
{
    int nLength = csName.GetLength();
    if (nLength == 0 || (DWORD)nLength > SFX_MAX_TEXT)
        return FALSE;
    for (int i = 0; i < nLength; i++) {
        unsigned char ch = (unsigned char)csName[i];
        if (ch < 0x20 || strchr("\\/:*?\"<>|", ch))
            return FALSE;
    }
    // Windows drops trailing dots and blanks, so "..", ". ." and "x." would not be what they say.
    char chLast = csName[nLength - 1];
    if (chLast == '.' || chLast == ' ')
        return FALSE;
    return !IsDeviceName(csName) && !IsShortNameShaped(csName);
}

BOOL IsSafeArchiveFolder(const CString& csFolder)
{
    if (csFolder == SFX_EMPTY_FOLDER)
        return TRUE;
    if (csFolder.IsEmpty() || (DWORD)csFolder.GetLength() > SFX_MAX_TEXT)
        return FALSE;
    // Empty pieces (leading, trailing or doubled backslashes) fail as empty names.
    return !AnyLevel(csFolder, [](const CString& csLevel) -> BOOL { return !IsSafeArchiveName(csLevel); });
}

BOOL BuildArchiveEntryPath(const CString& csTarget, const CString& csFolder, const CString& csName,
                           CString& csFolderPath, CString& csFilePath)
{
    csFolderPath.Empty();
    csFilePath.Empty();
    if (csTarget.IsEmpty() || !IsSafeArchiveFolder(csFolder) || !IsSafeArchiveName(csName))
        return FALSE;

    CString csFullTarget = FullPath(csTarget);
    if (csFullTarget.IsEmpty())
        return FALSE;
    if (csFullTarget[csFullTarget.GetLength() - 1] != '\\')
        csFullTarget += '\\';

    CString csFolderJoined = csFullTarget;
    if (csFolder != SFX_EMPTY_FOLDER)
        csFolderJoined += csFolder + "\\";
    CString csFullFolder = FullPath(csFolderJoined);
    CString csFullFile = FullPath(csFolderJoined + csName);

    // What the checks above let through must still resolve to a place below the target.
    if (!IsUnder(csFullFile, csFullTarget))
        return FALSE;
    if (csFolder != SFX_EMPTY_FOLDER && !IsUnder(csFullFolder, csFullTarget))
        return FALSE;

    csFolderPath = csFolder == SFX_EMPTY_FOLDER ? csFullTarget : csFullFolder;
    csFilePath = csFullFile;
    return TRUE;
}
