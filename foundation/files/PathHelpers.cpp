// Path helpers of CFileUtils: INF directory ids to folders, "\..\" resolution, the shell's own
// normalisation of a path, and the removal of a file's download mark. None of them logs.
#include "foundation/files/CFileUtils.h"

#include <shlobj.h>
#include <cstdio>
#include <cstring>

namespace {
const char* const ZONE_IDENTIFIER_STREAM = ":Zone.Identifier";
// A path and the stream name with its end mark.
constexpr DWORD ZONE_STREAM_PATH_BUFFER = FILEUTILS_PATH_BUFFER + 17;
// Shell folder ids fit in the low byte; the shell reads the bits above them as flags.
constexpr int SHELL_FOLDER_ID_MASK = 0xFF;
} // namespace

void CFileUtils::GetPathFromDirID(int nDirID, LPSTR pszPath)
{
    if (pszPath == NULL)
        return;
    char szWindows[FILEUTILS_PATH_BUFFER];
    UINT nLength = GetWindowsDirectoryA(szWindows, FILEUTILS_PATH_BUFFER);
    if (nLength == 0 || nLength >= FILEUTILS_PATH_BUFFER)
        szWindows[0] = '\0';

    const char* pszBelowWindows = NULL;
    switch (nDirID) {
    case FILEUTILS_DIRID_WINDOWS: pszBelowWindows = ""; break;
    // Named below the Windows folder on purpose: the system folder of a 32-bit program on 64-bit
    // Windows would be redirected to SysWOW64.
    case FILEUTILS_DIRID_SYSTEM: pszBelowWindows = "\\system32"; break;
    case FILEUTILS_DIRID_DRIVERS: pszBelowWindows = "\\system32\\drivers"; break;
    }
    if (pszBelowWindows != NULL) {
        char szFolder[FILEUTILS_PATH_BUFFER];
        int n = _snprintf(szFolder, FILEUTILS_PATH_BUFFER, "%s%s", szWindows, pszBelowWindows);
        if (n >= 0 && n < static_cast<int>(FILEUTILS_PATH_BUFFER))
            lstrcpyA(pszPath, szFolder);
        return;
    }

    // Only a plain shell folder id: the shell reads the bits above it as flags (one creates the
    // folder), so an id outside the shell range would name, or make, some other folder.
    int nShellFolder = nDirID - FILEUTILS_DIRID_SHELL_BASE;
    if (nShellFolder < 0 || nShellFolder > SHELL_FOLDER_ID_MASK)
        return;
    char szFolder[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathA(NULL, nShellFolder, NULL, SHGFP_TYPE_CURRENT, szFolder)))
        lstrcpynA(pszPath, szFolder, FILEUTILS_PATH_BUFFER);
}

void CFileUtils::CollapseParentRefs(LPSTR pszPath)
{
    if (pszPath == NULL || strlen(pszPath) >= FILEUTILS_PATH_BUFFER)
        return;
    char szPrefix[FILEUTILS_PATH_BUFFER];
    char szRest[FILEUTILS_PATH_BUFFER];
    for (;;) {
        char* pszParentRef = strstr(pszPath, "\\..\\");
        if (pszParentRef == NULL)
            break;
        size_t nPrefix = static_cast<size_t>(pszParentRef - pszPath);
        memcpy(szPrefix, pszPath, nPrefix);
        szPrefix[nPrefix] = '\0';
        lstrcpyA(szRest, pszParentRef + 3); // from the reference's last backslash on
        // A prefix without a backslash stays whole: a reference above a drive's root is dropped.
        char* pszLastBackslash = strrchr(szPrefix, '\\');
        if (pszLastBackslash != NULL)
            *pszLastBackslash = '\0';
        // Each pass removes at least "\..", so the result is shorter than the path it replaces.
        lstrcpyA(pszPath, szPrefix);
        lstrcatA(pszPath, szRest);
    }
}

BOOL CFileUtils::GetFullPathViaShell(const CString& csIn, CString& csOut)
{
    int nChars = MultiByteToWideChar(CP_THREAD_ACP, 0, csIn, -1, NULL, 0);
    if (nChars <= 0)
        return FALSE;
    wchar_t* pszWide = new wchar_t[nChars];
    MultiByteToWideChar(CP_THREAD_ACP, 0, csIn, -1, pszWide, nChars);

    BOOL bRetVal = FALSE;
    IShellFolder* pDesktop = NULL;
    if (SUCCEEDED(SHGetDesktopFolder(&pDesktop))) {
        LPITEMIDLIST pidl = NULL;
        if (SUCCEEDED(pDesktop->ParseDisplayName(NULL, NULL, pszWide, NULL, &pidl, NULL))) {
            wchar_t szWidePath[FILEUTILS_PATH_BUFFER];
            // An item that is no file-system object has no path to report.
            if (SHGetPathFromIDListW(pidl, szWidePath)) {
                char szPath[FILEUTILS_PATH_BUFFER * 2];
                if (WideCharToMultiByte(CP_THREAD_ACP, 0, szWidePath, -1, szPath, sizeof szPath,
                                        NULL, NULL) > 0) {
                    csOut = szPath;
                    bRetVal = TRUE;
                }
            }
            CoTaskMemFree(pidl);
        }
        pDesktop->Release();
    }
    delete[] pszWide;
    return bRetVal;
}

void CFileUtils::DeleteZoneIdentifier(LPCSTR pszPath)
{
    if (pszPath == NULL)
        return;
    char szStream[ZONE_STREAM_PATH_BUFFER];
    int n = _snprintf(szStream, ZONE_STREAM_PATH_BUFFER, "%s%s", pszPath, ZONE_IDENTIFIER_STREAM);
    if (n < 0 || n >= static_cast<int>(ZONE_STREAM_PATH_BUFFER))
        return;
    DeleteFileA(szStream);
}
