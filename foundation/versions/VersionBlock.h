// One file's version block in memory, and the strings of its translations. The block is read only
// when its size is below VERSION_BLOCK_MAX_SIZE; a string is taken only when its length, closing
// zero included, is at least 1 and below VERSION_STRING_LENGTH_LIMIT and it holds text.
#pragma once

#include <windows.h>
#include <vector>

class CVersionBlock {
public:
    // FALSE when the file has no block, an oversized one, or it cannot be read.
    BOOL Load(LPCSTR pszPath);

    UINT GetTranslationCount() const { return m_nTranslations; }
    // The string pszName of translation iTranslation; FALSE when it is missing or unusable.
    BOOL QueryString(UINT iTranslation, LPCSTR pszName, LPCSTR* ppszText, UINT* pnLength);
    // The string pszName of one language and code-page block ("040904b0").
    BOOL QueryStringInBlock(LPCSTR pszLanguageBlock, LPCSTR pszName, LPCSTR* ppszText, UINT* pnLength);
    // The first usable string pszName in translation order, copied into the caller's buffer and
    // closed within it; FALSE when no translation has one.
    BOOL CopyFirstString(LPCSTR pszName, LPSTR pszBuffer, DWORD dwBufferSize);

private:
    std::vector<BYTE> m_block;
    const WORD* m_pTranslations = NULL; // pairs of language id and code page
    UINT m_nTranslations = 0;
};
