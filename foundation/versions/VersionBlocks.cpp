// Reading single strings of a file's version block, and recognising by them the program's own
// copies and editions, the maker's co-installer and InstallShield setup programs; the numeric
// version comparison of the copy flag that overwrites older files only.
#include "foundation/files/CFileUtils.h"

#include "foundation/log/LogScope.h"
#include "foundation/versions/VersionBlock.h"
#include "foundation/versions/VersionTexts.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

const unsigned long VERSION_FIELD_CEILING = 1000000000UL;

BOOL ReadVersionString(LPCSTR pszPath, LPCSTR pszName, LPSTR pszBuffer, DWORD dwBufferSize)
{
    CVersionBlock block;
    return block.Load(pszPath) && block.CopyFirstString(pszName, pszBuffer, dwBufferSize);
}

BOOL IsOneOf(LPCSTR pszText, const char* const* ppszTable, size_t nEntries)
{
    for (size_t i = 0; i < nEntries; ++i) {
        if (lstrcmpiA(pszText, ppszTable[i]) == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL IsOwnCopyDescription(LPCSTR pszDescription)
{
    return IsOneOf(pszDescription, OWN_APP_DESCRIPTIONS, OWN_COPY_DESCRIPTION_COUNT);
}

// The path without its double quotes, in a FILEUTILS_PATH_BUFFER buffer; FALSE when it does not fit.
BOOL CopyUnquoted(LPCSTR pszFileName, char (&szFileName)[FILEUTILS_PATH_BUFFER])
{
    szFileName[0] = '\0';
    if (pszFileName == NULL)
        return FALSE;
    DWORD n = 0;
    for (const char* p = pszFileName; *p != '\0'; ++p) {
        if (*p == '"')
            continue;
        if (n + 1 >= FILEUTILS_PATH_BUFFER) {
            szFileName[0] = '\0';
            return FALSE;
        }
        szFileName[n++] = *p;
    }
    szFileName[n] = '\0';
    return TRUE;
}

// CopyUnquoted, logged under the caller: the path it gives, or the failure when it does not fit.
BOOL CopyUnquotedLogged(CLogScope& log, LPCSTR pszFileName, char (&szFileName)[FILEUTILS_PATH_BUFFER])
{
    if (!CopyUnquoted(pszFileName, szFileName)) {
        log.Failure("File name does not fit %lu characters", FILEUTILS_PATH_BUFFER - 1);
        return FALSE;
    }
    log.Detail("szFileName = %s", szFileName);
    return TRUE;
}

// The steps that DuZORFile, DuZOR7File and DuZORFileSupportAsyncInstall share: unquote the path,
// read its description and test it against the own-copy descriptions, logging under the caller.
BOOL IsOwnCopyLogged(CLogScope& log, LPCSTR pszFileName, char (&szFileName)[FILEUTILS_PATH_BUFFER])
{
    if (!CopyUnquotedLogged(log, pszFileName, szFileName))
        return FALSE;
    char szDescription[FILEUTILS_PATH_BUFFER];
    if (!ReadVersionString(szFileName, VERSION_FILE_DESCRIPTION, szDescription, sizeof szDescription))
        return FALSE;
    log.Detail("szDescription = %s", szDescription);
    return IsOwnCopyDescription(szDescription);
}

// The file's FileVersion into the buffer; TRUE when it was read and is of generation 7.
BOOL ReadGeneration7Version(LPCSTR pszFileName, char (&szFileVersion)[FILEUTILS_PATH_BUFFER])
{
    return ReadVersionString(pszFileName, VERSION_FILE_VERSION, szFileVersion, sizeof szFileVersion) &&
           szFileVersion[0] == OWN_GENERATION_7_MARK;
}

// The version text's second field (between its first and second point) as a number; FALSE when
// the text has no second point.
BOOL GetSecondVersionField(LPCSTR pszVersion, unsigned long& ulField)
{
    const char* pszFirstPoint = strchr(pszVersion, '.');
    const char* pszSecondPoint = pszFirstPoint != NULL ? strchr(pszFirstPoint + 1, '.') : NULL;
    if (pszSecondPoint == NULL)
        return FALSE;
    ulField = strtoul(pszFirstPoint + 1, NULL, 10);
    return TRUE;
}

// A FileVersion text, trimmed, as four numbers: a missing or non-numeric field counts 0, text after
// a field's digits is ignored.
void SplitVersion(LPCSTR pszVersion, unsigned long (&ulFields)[4])
{
    CString csVersion(pszVersion);
    csVersion.Trim();
    int iStart = 0;
    for (int i = 0; i < 4; ++i) {
        ulFields[i] = 0;
        if (iStart < 0 || iStart > csVersion.GetLength())
            continue;
        int iPoint = csVersion.Find('.', iStart);
        CString csField = iPoint >= 0 ? csVersion.Mid(iStart, iPoint - iStart) : csVersion.Mid(iStart);
        const char* p = csField;
        unsigned long ulValue = 0;
        // Digits only, held at a ceiling, so that an absurd field cannot wrap round to a small number.
        while (*p >= '0' && *p <= '9') {
            ulValue = ulValue >= VERSION_FIELD_CEILING / 10 ? VERSION_FIELD_CEILING
                                                            : ulValue * 10 + static_cast<unsigned long>(*p - '0');
            ++p;
        }
        ulFields[i] = ulValue;
        iStart = iPoint >= 0 ? iPoint + 1 : -1;
    }
}

} // namespace

BOOL CFileUtils::GetFileVersionString(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize)
{
    return ReadVersionString(pszPath, VERSION_FILE_VERSION, pszBuffer, dwBufferSize);
}

BOOL CFileUtils::GetFileDescription(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize)
{
    return ReadVersionString(pszPath, VERSION_FILE_DESCRIPTION, pszBuffer, dwBufferSize);
}

BOOL CFileUtils::GetFileProductName(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize)
{
    return ReadVersionString(pszPath, VERSION_PRODUCT_NAME, pszBuffer, dwBufferSize);
}

BOOL CFileUtils::IsMacrovisionFile(LPCSTR pszPath)
{
    CVersionBlock block;
    if (!block.Load(pszPath))
        return FALSE;
    for (UINT i = 0; i < block.GetTranslationCount(); ++i) {
        LPCSTR pszText = NULL;
        UINT nLength = 0;
        if (!block.QueryString(i, VERSION_COMPANY_NAME, &pszText, &nLength))
            continue;
        CString csCompany(pszText, static_cast<int>(nLength));
        if (csCompany.MakeUpper().Find(MACROVISION_COMPANY_MARK) >= 0)
            return TRUE;
    }
    return FALSE;
}

BOOL CFileUtils::DuZORFile(LPCSTR pszFileName)
{
    LOG_SCOPE("CFileUtils::DuZORFile : pszFileName = %s", pszFileName);
    char szFileName[FILEUTILS_PATH_BUFFER];
    BOOL bRetVal = IsOwnCopyLogged(_log, pszFileName, szFileName);
    _log.Exit("CFileUtils::DuZORFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::IsHWYORFile(LPCSTR pszFileName)
{
    LOG_SCOPE("CFileUtils::IsHWYORFile : pszFileName = %s", pszFileName);
    BOOL bRetVal = FALSE;
    char szFileName[FILEUTILS_PATH_BUFFER];
    if (CopyUnquotedLogged(_log, pszFileName, szFileName)) {
        char szProductName[FILEUTILS_PATH_BUFFER];
        if (DuZORFile(szFileName) && GetFileProductName(szFileName, szProductName, sizeof szProductName)) {
            _log.Detail("szProductName = %s", szProductName);
            bRetVal = !IsOneOf(szProductName, APP_EDITION_PRODUCT_NAMES, std::size(APP_EDITION_PRODUCT_NAMES));
        }
    }
    _log.Exit("CFileUtils::IsHWYORFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::DuZOR7File(LPCSTR pszFileName)
{
    LOG_SCOPE("CFileUtils::DuZOR7File : pszFileName = %s", pszFileName);
    BOOL bRetVal = FALSE;
    char szFileName[FILEUTILS_PATH_BUFFER];
    if (IsOwnCopyLogged(_log, pszFileName, szFileName)) {
        char szFileVersion[FILEUTILS_PATH_BUFFER] = {0};
        bRetVal = ReadGeneration7Version(szFileName, szFileVersion);
    }
    _log.Exit("CFileUtils::DuZOR7File : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::IsRQI7File(LPCSTR pszFileName)
{
    LOG_SCOPE("CFileUtils::IsRQI7File : pszFileName = %s", pszFileName);
    BOOL bRetVal = FALSE;
    char szFileName[FILEUTILS_PATH_BUFFER];
    if (CopyUnquotedLogged(_log, pszFileName, szFileName)) {
        char szDescription[FILEUTILS_PATH_BUFFER];
        if (GetFileDescription(szFileName, szDescription, sizeof szDescription)) {
            _log.Detail("szDescription = %s", szDescription);
            char szFileVersion[FILEUTILS_PATH_BUFFER] = {0};
            if (IsOneOf(szDescription, COINSTALLER_DESCRIPTIONS, std::size(COINSTALLER_DESCRIPTIONS)) &&
                GetFileVersionString(szFileName, szFileVersion, sizeof szFileVersion)) {
                _log.Detail("szFileVersion = %s", szFileVersion);
                bRetVal = szFileVersion[0] == OWN_GENERATION_7_MARK;
            }
        }
    }
    _log.Exit("CFileUtils::IsRQI7File : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::DuZORFileSupportAsyncInstall(LPCSTR pszFileName)
{
    LOG_SCOPE("CFileUtils::DuZORFileSupportAsyncInstall : pszFileName = %s", pszFileName);
    BOOL bRetVal = FALSE;
    char szFileName[FILEUTILS_PATH_BUFFER];
    if (IsOwnCopyLogged(_log, pszFileName, szFileName)) {
        char szFileVersion[FILEUTILS_PATH_BUFFER] = {0};
        unsigned long ulSecondField = 0;
        if (ReadGeneration7Version(szFileName, szFileVersion) && GetSecondVersionField(szFileVersion, ulSecondField))
            bRetVal = ulSecondField >= ASYNC_INSTALL_MIN_SECOND_FIELD;
    }
    _log.Exit("CFileUtils::DuZORFileSupportAsyncInstall : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::IsSourceVersionNotOlder(LPCSTR pszSourcePath, LPCSTR pszDestinationPath)
{
    char szSource[FILEUTILS_PATH_BUFFER], szDestination[FILEUTILS_PATH_BUFFER];
    if (!GetFileVersionString(pszSourcePath, szSource, sizeof szSource) ||
        !GetFileVersionString(pszDestinationPath, szDestination, sizeof szDestination))
        return TRUE;
    unsigned long ulSource[4], ulDestination[4];
    SplitVersion(szSource, ulSource);
    SplitVersion(szDestination, ulDestination);
    for (int i = 0; i < 4; ++i) {
        if (ulDestination[i] > ulSource[i])
            return FALSE;
        if (ulSource[i] > ulDestination[i])
            return TRUE;
    }
    return TRUE;
}
