// The lookup of the installed UWP control-panel package: the folders of "WindowsApps" under the
// native Program Files folder that hold the package's program and name the maker's publisher.
#include "setupfile/apps/QvYORSvc.h"

#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CString.h"
#include "setupfile/facade/CINIFile.h"

#include <mbstring.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A malloc'ed lower-case copy (multibyte-aware, so the byte offsets stay those of the text).
unsigned char* LowerCopy(const char* pszText)
{
    // The caller frees the copy; NULL is passed on when memory is short.
    unsigned char* pszCopy = reinterpret_cast<unsigned char*>(_strdup(pszText));
    if (pszCopy != NULL)
        _mbslwr(pszCopy);
    return pszCopy;
}

} // namespace

// Searches lower-case copies and carries the offset found over to the caller's text. For "C:\ABC"
// and "abc" the match is at offset 3, so the result points at "ABC" in its original spelling.
const char* StrStrNoCase(const char* pszText, const char* pszPattern)
{
    if (pszText == NULL || pszPattern == NULL)
        return NULL;
    unsigned char* pszLowText = LowerCopy(pszText);
    unsigned char* pszLowPattern = LowerCopy(pszPattern);
    const char* pszFound = NULL;
    if (pszLowText != NULL && pszLowPattern != NULL) {
        const unsigned char* pszAt = _mbsstr(pszLowText, pszLowPattern);
        if (pszAt != NULL)
            pszFound = pszText + (pszAt - pszLowText);
    }
    // Freed on success and failure alike; free accepts the NULL of a copy that could not be made.
    free(pszLowText);
    free(pszLowPattern);
    return pszFound;
}

BOOL HasTelvoricPublisherId(const char* pszPath)
{
    // Either id is enough. A NULL path gives FALSE, because StrStrNoCase finds nothing in it.
    return StrStrNoCase(pszPath, QVYOR_PUBLISHER_ID) != NULL || StrStrNoCase(pszPath, QVYOR_PUBLISHER_ID_ALT) != NULL;
}

BOOL IsExistingFileW(const char* pszPath)
{
    CAnsiToWide wide(pszPath);
    // A path that cannot be converted, or is empty, counts as no file.
    if (!wide.IsValid() || wide.GetLength() == 0)
        return FALSE;
    WIN32_FIND_DATAW data;
    CFindHandle hFind(FindFirstFileW(wide, &data));
    return hFind.IsValid() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Walks the entries of the package root and keeps those that pass both tests on the program's
// path. pszFolder is written only on a match, so a caller's preset text survives a FALSE.
BOOL FindInstalledUWPPackageFolder(char* pszFolder)
{
    LOG_SCOPE("FindInstalledUWPPackageFolder");
    BOOL bRetVal = FALSE;
    CString csRoot;
    if (!GetNativeProgramFilesFolder(csRoot)) {
        _log.Failure("ProgramFilesDir cannot be read: no package folder");
        _log.Exit("FindInstalledUWPPackageFolder : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    csRoot += QVYOR_PACKAGE_ROOT;
    WIN32_FIND_DATAA data;
    CFindHandle hFind(FindFirstFileA(csRoot + "\\*", &data));
    // When the root cannot be listed the handle is invalid, the loop is never entered and the
    // result stays FALSE.
    for (BOOL bMore = hFind.IsValid(); bMore; bMore = FindNextFileA(hFind.Get(), &data)) {
        if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0)
            continue;
        const CString csCandidate = csRoot + "\\" + data.cFileName;
        const CString csProgram = csCandidate + "\\" QVYOR_PACKAGE_PROGRAM;
        // The id is looked for in the whole path, so a folder name that carries it is enough.
        if (!IsExistingFileW(csProgram) || !HasTelvoricPublisherId(csProgram))
            continue;
        // The length leaves out the closing zero, so 259 characters are the most that fit.
        // lstrcpynA would silently cut a longer path and hand out a folder that is not the one
        // found.
        if ((DWORD)csCandidate.GetLength() >= QVYOR_FOLDER_SIZE) {
            _log.Failure("%s is too long a path, passed over", csCandidate.GetString());
            continue;
        }
        // The search goes on: the last match wins.
        lstrcpynA(pszFolder, csCandidate, QVYOR_FOLDER_SIZE);
        bRetVal = TRUE;
    }
    _log.Exit("FindInstalledUWPPackageFolder : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD CINIFile::QvInstallUWP()
{
    LOG_SCOPE("CINIFile::QvInstallUWP");
    DWORD dwRetVal = 0;
    char szInstalledPath[QVYOR_FOLDER_SIZE] = "";
    if (FindInstalledUWPPackageFolder(szInstalledPath))
        _log.Line("CINIFile::QvInstallUWP : szInstalledPath = %s", szInstalledPath);
    _log.Exit("CINIFile::QvInstallUWP : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}
