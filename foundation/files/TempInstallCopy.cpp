// Recognising the program's own temporary package copies in a recorded path.
#include "foundation/files/TempInstallCopy.h"

#include <cctype>
#include <cstring>

namespace {

// What ends a package copy's root in a recorded "PreInstallPath", upper case.
#define COPY_ROOT_MARK "XYZ\\"

// Decides whether a recorded path names one of the program's own temporary copies, and cuts such a
// path back to the copy's root. The cut works on text alone; IsOwnTempInstallCopy checks the
// location and the name, using this test for the middle part, where empty text fails.
BOOL IsHexText(const CString& csText)
{
    if (csText.IsEmpty()) {
        return FALSE;
    }
    for (int i = 0; i < csText.GetLength(); ++i) {
        if (!isxdigit((unsigned char)csText[i])) {
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

CString GetWindowsFolderPath()
{
    char szWindows[MAX_PATH] = {};
    return GetWindowsDirectoryA(szWindows, MAX_PATH) != 0 ? CString(szWindows) : CString();
}

CString GetFullPathText(const CString& csPath)
{
    char szFull[MAX_PATH] = {};
    const DWORD dwLength = GetFullPathNameA(csPath, MAX_PATH, szFull, NULL);
    // A result of MAX_PATH or more is the size needed, not a path written to the buffer.
    return dwLength == 0 || dwLength >= MAX_PATH ? CString() : CString(szFull);
}

BOOL IsOwnTempInstallCopy(const CString& csPath)
{
    CString csFull = GetFullPathText(csPath);
    csFull.TrimRight('\\');
    const CString csWindows = GetWindowsFolderPath();
    const CString csParent = csWindows + TEMP_INSTALL_COPY_FOLDER;
    if (csWindows.IsEmpty() || csFull.GetLength() <= csParent.GetLength() ||
        csFull.Left(csParent.GetLength()).CompareNoCase(csParent) != 0) {
        return FALSE;
    }
    CString csName = csFull.Mid(csParent.GetLength());
    const int nPrefix = (int)strlen(TEMP_INSTALL_COPY_PREFIX);
    const int nSuffix = (int)strlen(TEMP_INSTALL_COPY_SUFFIX);
    // For "setup1A2Fxyz" the middle is Mid(5, 4), "1A2F". A path going deeper leaves a backslash
    // in the middle and fails the hex test.
    return csName.GetLength() > nPrefix + nSuffix && csName.Left(nPrefix).CompareNoCase(TEMP_INSTALL_COPY_PREFIX) == 0 &&
           csName.Right(nSuffix).CompareNoCase(TEMP_INSTALL_COPY_SUFFIX) == 0 &&
           IsHexText(csName.Mid(nPrefix, csName.GetLength() - nPrefix - nSuffix));
}

BOOL GetTempInstallCopyRoot(const CString& csRecordedPath, CString& csCopyRoot)
{
    CString csUpper(csRecordedPath);
    csUpper.MakeUpper();
    const int nEnd = csUpper.Find(COPY_ROOT_MARK);
    if (nEnd < 0) {
        return FALSE;
    }
    // The position found in the upper-case text cuts the original, so its case is kept.
    csCopyRoot = csRecordedPath.Left(nEnd + (int)strlen(COPY_ROOT_MARK));
    return TRUE;
}
