// The wildcard and pre-copied file directives: copies from the package (or from where a line
// names) and deletions, the flagged ones at the moments their flags name.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

BOOL HasWildcard(LPCSTR pszPath) { return strchr(pszPath, '*') != NULL; }

// A field that holds more than blanks.
BOOL HasText(LPCSTR pszText) { return pszText[strspn(pszText, " \t")] != '\0'; }

// One copy line: every match of a wildcard source into the destination's folder, else one file.
void CopyDirectiveFile(CLogScope& log, LPCSTR pszSource, LPCSTR pszDestination)
{
    CFileUtils fileUtils;
    if (HasWildcard(pszSource)) {
        if (KINIFile::IsPlainWildcardPath(pszSource) && KINIFile::IsPlainWildcardPath(pszDestination)) {
            fileUtils.CopyWildCardFiles(pszSource, pszDestination);
        }
        return;
    }
    log.Line("Copy: SrcFile = %s, DstFile = %s", pszSource, pszDestination);
    if (fileUtils.CopyAFile(pszSource, pszDestination, 0) == 0) {
        log.Failure("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
    }
}

// One delete line: every match of a wildcard path, else one file, with the folders it empties.
// A path from a setup INI file never makes the elevated program take ownership of a file.
void DeleteDirectiveFile(CLogScope& log, LPCSTR pszLabel, LPCSTR pszPath)
{
    const DWORD dwDeleteFlags = DELETE_UPPER_FOLDERS | DELETE_FILE_NO_FORCE;
    CFileUtils fileUtils;
    if (HasWildcard(pszPath)) {
        if (KINIFile::IsPlainWildcardPath(pszPath)) {
            fileUtils.DeleteWildCardFiles(pszPath, dwDeleteFlags);
        }
        return;
    }
    log.Line("%s%s", pszLabel, pszPath);
    if ((fileUtils.DeleteAFile(pszPath, dwDeleteFlags) & DELETE_FILE_DONE) == 0) {
        log.Failure("Failed: GetLastError = %d", static_cast<int>(GetLastError()));
    }
}

} // namespace

void KINIFile::InstallCopyWildFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::InstallCopyWildFilesSections : pszInstallSection = %s", pszInstallSection);
    char szLocalPath[INI_TEXT_SIZE];
    GetLocalPath(szLocalPath, 0);
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_COPY_WILD_FILES, DIRECTIVE_FIELD_SOURCE,
                          [&](const DIRECTIVE_LINE& line) {
        if (!line.bHas[DIRECTIVE_FIELD_DESTINATION]) {
            return;
        }
        CString csSource(line.szField[DIRECTIVE_FIELD_SOURCE]);
        if (csSource.Find(':') < 0) {
            csSource = CString(szLocalPath) + csSource;
        }
        if (IsDirectiveLineDue(line, dwCoinstStatus)) {
            CopyDirectiveFile(_log, csSource, line.szField[DIRECTIVE_FIELD_DESTINATION]);
        }
    });
}

void KINIFile::InstallDelWildFilesSections(LPCSTR pszInstallSection, DWORD dwCoinstStatus)
{
    LOG_SCOPE("KINIFile::InstallDelWildFilesSections : pszInstallSection = %s", pszInstallSection);
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_DEL_WILD_FILES, DIRECTIVE_FIELD_SOURCE,
                          [&](const DIRECTIVE_LINE& line) {
        // A section shared with a copy directive deletes the copies: field 2 when it has text.
        LPCSTR pszPath = line.bHas[DIRECTIVE_FIELD_DESTINATION] && HasText(line.szField[DIRECTIVE_FIELD_DESTINATION])
                             ? line.szField[DIRECTIVE_FIELD_DESTINATION]
                             : line.szField[DIRECTIVE_FIELD_SOURCE];
        if (IsDirectiveLineDue(line, dwCoinstStatus)) {
            DeleteDirectiveFile(_log, "pszPath = ", pszPath);
        }
    });
}

void KINIFile::InstallPreCopyFiles(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallPreCopyFiles : pszInstallSection = %s", pszInstallSection);
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_PRE_COPY_FILES, DIRECTIVE_FIELD_SOURCE,
                          [&](const DIRECTIVE_LINE& line) {
        if (!line.bHas[DIRECTIVE_FIELD_DESTINATION]) {
            return;
        }
        CopyDirectiveFile(_log, line.szField[DIRECTIVE_FIELD_SOURCE], line.szField[DIRECTIVE_FIELD_DESTINATION]);
    });
}

void KINIFile::UninstallPreCopyFiles(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::UninstallPreCopyFiles : pszInstallSection = %s", pszInstallSection);
    WalkDirectiveSections(pszInstallSection, DIRECTIVE_KEY_PRE_COPY_FILES, DIRECTIVE_FIELD_DESTINATION,
                          [&](const DIRECTIVE_LINE& line) {
        DeleteDirectiveFile(_log, "Delete: szFile = ", line.szField[DIRECTIVE_FIELD_DESTINATION]);
    });
}
