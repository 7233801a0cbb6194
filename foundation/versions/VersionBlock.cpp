// Reading a file's version block with the system's version-information calls, which version.dll
// (not one of the libraries Windows always takes from its own folder) provides at run time.
#include "foundation/versions/VersionBlock.h"

#include "foundation/core/SystemExports.h"
#include "foundation/versions/VersionTexts.h"

#include <cstdio>
#include <cstring>

namespace {

#define VERSION_LIBRARY "version.dll"

// The initialiser in VersionApi fills these entries by position, so their order here must match
// the order of the lookups there.
struct VERSION_API {
    DWORD(WINAPI* pfnGetFileVersionInfoSizeA)(LPCSTR, LPDWORD);
    BOOL(WINAPI* pfnGetFileVersionInfoA)(LPCSTR, DWORD, DWORD, LPVOID);
    BOOL(WINAPI* pfnVerQueryValueA)(LPCVOID, LPCSTR, LPVOID*, PUINT);
};

// Looked up once; a missing library or function leaves its entry NULL.
const VERSION_API& VersionApi()
{
    static const VERSION_API api = {
        GetKeptSystemLibraryExportAs<decltype(VERSION_API::pfnGetFileVersionInfoSizeA)>(VERSION_LIBRARY,
                                                                                        "GetFileVersionInfoSizeA"),
        GetKeptSystemLibraryExportAs<decltype(VERSION_API::pfnGetFileVersionInfoA)>(VERSION_LIBRARY,
                                                                                    "GetFileVersionInfoA"),
        GetKeptSystemLibraryExportAs<decltype(VERSION_API::pfnVerQueryValueA)>(VERSION_LIBRARY, "VerQueryValueA"),
    };
    return api;
}

// A missing VerQueryValueA gives FALSE, just like a value that is not in the block, so callers
// need no separate check for the library.
BOOL QueryVersionValue(LPCVOID pBlock, LPCSTR pszSubBlock, LPVOID* ppBuffer, PUINT puLen)
{
    const VERSION_API& api = VersionApi();
    return api.pfnVerQueryValueA != NULL && api.pfnVerQueryValueA(pBlock, pszSubBlock, ppBuffer, puLen);
}

} // namespace

BOOL CVersionBlock::Load(LPCSTR pszPath)
{
    // The table pointer leads into m_block, so both are reset before anything can fail: after a
    // failed Load no query reaches the previous file's data.
    m_block.clear();
    m_pTranslations = NULL;
    m_nTranslations = 0;
    if (pszPath == NULL)
        return FALSE;
    const VERSION_API& api = VersionApi();
    if (api.pfnGetFileVersionInfoSizeA == NULL || api.pfnGetFileVersionInfoA == NULL)
        return FALSE;
    DWORD dwHandle = 0;
    DWORD dwSize = api.pfnGetFileVersionInfoSizeA(pszPath, &dwHandle);
    if (dwSize == 0 || dwSize >= VERSION_BLOCK_MAX_SIZE)
        return FALSE;
    m_block.resize(dwSize);
    // An emptied block is what makes QueryStringInBlock refuse after a failed read.
    if (!api.pfnGetFileVersionInfoA(pszPath, 0, dwSize, m_block.data())) {
        m_block.clear();
        return FALSE;
    }
    void* pTable = NULL;
    UINT nBytes = 0;
    // A file without a translation table still loads. QueryStringInBlock can then be asked for a
    // fixed language block, as IsThisTheYOR does, while QueryString and CopyFirstString find
    // nothing.
    if (QueryVersionValue(m_block.data(), "\\VarFileInfo\\Translation", &pTable, &nBytes) && pTable != NULL) {
        m_pTranslations = static_cast<const WORD*>(pTable);
        // An entry is two WORDs, language then code page: 8 bytes make 2 entries, and an
        // incomplete one at the end is dropped.
        m_nTranslations = nBytes / (2 * sizeof(WORD));
    }
    return TRUE;
}

BOOL CVersionBlock::QueryString(UINT iTranslation, LPCSTR pszName, LPCSTR* ppszText, UINT* pnLength)
{
    if (iTranslation >= m_nTranslations)
        return FALSE;
    char szBlock[16];
    // The pair 0x0409, 0x04B0 becomes "040904b0", the form in which StringFileInfo names its
    // blocks.
    _snprintf(szBlock, sizeof szBlock, "%04x%04x", m_pTranslations[2 * iTranslation],
              m_pTranslations[2 * iTranslation + 1]);
    szBlock[sizeof szBlock - 1] = '\0';
    return QueryStringInBlock(szBlock, pszName, ppszText, pnLength);
}

// On success *ppszText points into m_block, so the text is usable only until the next Load or the
// end of this object, and must be read by *pnLength. On FALSE both outputs stay untouched.
BOOL CVersionBlock::QueryStringInBlock(LPCSTR pszLanguageBlock, LPCSTR pszName, LPCSTR* ppszText,
                                       UINT* pnLength)
{
    if (m_block.empty() || pszLanguageBlock == NULL || pszName == NULL)
        return FALSE;
    char szQuery[128];
    int n = _snprintf(szQuery, sizeof szQuery, "\\StringFileInfo\\%s\\%s", pszLanguageBlock, pszName);
    // _snprintf returns a negative number when the text is cut and exactly 128 when no room is
    // left for the closing zero; neither result may be used as a query.
    if (n < 0 || n >= static_cast<int>(sizeof szQuery))
        return FALSE;
    void* pValue = NULL;
    UINT nLength = 0;
    if (!QueryVersionValue(m_block.data(), szQuery, &pValue, &nLength) || pValue == NULL)
        return FALSE;
    if (nLength == 0 || nLength >= VERSION_STRING_LENGTH_LIMIT)
        return FALSE;
    const char* pszText = static_cast<const char*>(pValue);
    // The reported length may or may not count the closing zero; the text ends at either.
    UINT nTextLength = static_cast<UINT>(strnlen(pszText, nLength));
    // An empty text counts as missing, which lets CopyFirstString go on to the next translation.
    if (nTextLength == 0)
        return FALSE;
    *ppszText = pszText;
    *pnLength = nTextLength;
    return TRUE;
}

// Takes the first translation in table order that has a non-empty text; the buffer is left
// unchanged when none has.
BOOL CVersionBlock::CopyFirstString(LPCSTR pszName, LPSTR pszBuffer, DWORD dwBufferSize)
{
    if (pszBuffer == NULL || dwBufferSize == 0)
        return FALSE;
    for (UINT i = 0; i < m_nTranslations; ++i) {
        LPCSTR pszText = NULL;
        UINT nLength = 0;
        if (!QueryString(i, pszName, &pszText, &nLength))
            continue;
        // Cut to the buffer and always closed within it.
        DWORD dwCopy = nLength < dwBufferSize ? nLength : dwBufferSize - 1;
        // With a buffer of 8, a text of 7 is copied whole and one of 8 is cut to 7, leaving the
        // last byte for the zero.
        memcpy(pszBuffer, pszText, dwCopy);
        pszBuffer[dwCopy] = '\0';
        return TRUE;
    }
    return FALSE;
}
