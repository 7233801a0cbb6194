// KString's operations. No log lines here: the log writer itself stands above these types.
//
// The buffers are never smaller than the larger of the recorded length and the text's own length,
// plus 5 bytes. Operations that may lengthen the text (Reserve, Assign, Append, Replace) build it
// in a fresh pair and free the old pair only afterwards, so a source that points into this
// string's own buffers (its text, or a Left result in the scratch buffer) is read safely.
#include "foundation/core/KString.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {
const char KSTRING_BLANK = ' ';
const char KSTRING_TAB = '\t';
const char KSTRING_QUOTE = '"';
const char KSTRING_COMMENT = ';';

// An empty text is held in the pair a one-character text would get.
const size_t KSTRING_EMPTY_TEXT_LENGTH = 1;

bool IsBlankOrTab(char ch) { return ch == KSTRING_BLANK || ch == KSTRING_TAB; }
DWORD TextLength(const char* psz) { return psz != NULL ? static_cast<DWORD>(strlen(psz)) : 0; }
} // namespace

KString::KString() : m_pszText(NULL), m_pszScratch(NULL), m_dwLength(0) {}

KString::~KString()
{
    if (m_pszText != NULL) {
        FreePair(m_pszText, m_pszScratch);
        m_pszText = NULL;
        m_pszScratch = NULL;
    }
}

void KString::AllocPair(size_t n)
{
    m_pszText = NULL;
    m_pszScratch = NULL;
    if (n > SIZE_MAX - KSTRING_SPARE_BYTES) {
        return;
    }
    char* pszText = static_cast<char*>(calloc(n + KSTRING_SPARE_BYTES, 1));
    char* pszScratch = static_cast<char*>(calloc(n + KSTRING_SPARE_BYTES, 1));
    if (pszText == NULL || pszScratch == NULL) {
        FreePair(pszText, pszScratch);
        return;
    }
    m_pszText = pszText;
    m_pszScratch = pszScratch;
}

void KString::FreePair(char* pszText, char* pszScratch)
{
    free(pszText);
    free(pszScratch);
}

void KString::SetLengthFromText() { m_dwLength = TextLength(m_pszText); }

void KString::Reserve(DWORD n)
{
    if (n <= m_dwLength) {
        m_dwLength = n;
        return;
    }
    char* pszOldText = m_pszText;
    char* pszOldScratch = m_pszScratch;
    AllocPair(n);
    FreePair(pszOldText, pszOldScratch);
    m_dwLength = m_pszText != NULL ? n : 0;
}

void KString::Assign(LPCSTR pszText)
{
    DWORD dwLength = TextLength(pszText);
    if (dwLength == 0) {
        if (m_dwLength == 0 || m_pszText == NULL) {
            char* pszOldText = m_pszText;
            char* pszOldScratch = m_pszScratch;
            AllocPair(KSTRING_EMPTY_TEXT_LENGTH);
            FreePair(pszOldText, pszOldScratch);
        } else {
            m_pszText[0] = '\0';
        }
        m_dwLength = 0;
        return;
    }
    if (dwLength <= m_dwLength && m_pszText != NULL) {
        memmove(m_pszText, pszText, dwLength + 1);
        m_dwLength = dwLength;
        return;
    }
    char* pszOldText = m_pszText;
    char* pszOldScratch = m_pszScratch;
    AllocPair(dwLength);
    if (m_pszText != NULL) {
        memcpy(m_pszText, pszText, dwLength + 1);
    }
    FreePair(pszOldText, pszOldScratch);
    m_dwLength = m_pszText != NULL ? dwLength : 0;
}

void KString::Append(LPCSTR pszText)
{
    DWORD dwAdded = TextLength(pszText);
    if (dwAdded == 0) {
        return;
    }
    // After a shrinking Reserve the text may be longer than the recorded length; the new
    // buffers hold whichever is longer.
    DWORD dwHave = TextLength(m_pszText);
    size_t nRoom = (dwHave > m_dwLength ? dwHave : m_dwLength) + static_cast<size_t>(dwAdded);
    char* pszOldText = m_pszText;
    char* pszOldScratch = m_pszScratch;
    DWORD dwOldLength = m_dwLength;
    AllocPair(nRoom);
    if (m_pszText != NULL) {
        if (dwHave != 0) {
            memcpy(m_pszText, pszOldText, dwHave);
        }
        memcpy(m_pszText + dwHave, pszText, dwAdded);
        m_dwLength = dwOldLength + dwAdded;
    } else {
        m_dwLength = 0;
    }
    FreePair(pszOldText, pszOldScratch);
}

void KString::MakeUpper()
{
    if (m_pszText == NULL) {
        return;
    }
    for (char* p = m_pszText; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
}

LPCSTR KString::Left(DWORD n)
{
    if (n >= m_dwLength || m_pszText == NULL) {
        return GetText();
    }
    memset(m_pszScratch, 0, static_cast<size_t>(m_dwLength) + 1);
    DWORD dwHave = TextLength(m_pszText);
    memcpy(m_pszScratch, m_pszText, n < dwHave ? n : dwHave);
    return m_pszScratch;
}

void KString::TrimLeft()
{
    if (m_pszText == NULL) {
        return;
    }
    DWORD dwSkip = 0;
    while (IsBlankOrTab(m_pszText[dwSkip])) {
        ++dwSkip;
    }
    if (dwSkip != 0) {
        memmove(m_pszText, m_pszText + dwSkip, strlen(m_pszText + dwSkip) + 1);
    }
    SetLengthFromText();
}

void KString::TrimRight()
{
    if (m_pszText == NULL) {
        return;
    }
    DWORD dwLength = TextLength(m_pszText);
    while (dwLength != 0 && IsBlankOrTab(m_pszText[dwLength - 1])) {
        --dwLength;
    }
    m_pszText[dwLength] = '\0';
    m_dwLength = dwLength;
}

DWORD KString::Delete(DWORD nPos, DWORD nCount)
{
    if (m_pszText == NULL) {
        return 0;
    }
    DWORD dwLength = TextLength(m_pszText);
    // Written so that a huge count cannot wrap around.
    if (nPos <= dwLength && nCount <= dwLength - nPos) {
        memmove(m_pszText + nPos, m_pszText + nPos + nCount, dwLength - nPos - nCount + 1);
    }
    SetLengthFromText();
    return m_dwLength;
}

DWORD KString::Remove(char ch)
{
    if (m_pszText == NULL) {
        return 0;
    }
    DWORD dwRemoved = 0;
    if (ch != '\0') {
        char* pszTo = m_pszText;
        for (const char* pszFrom = m_pszText; *pszFrom != '\0'; ++pszFrom) {
            if (*pszFrom == ch) {
                ++dwRemoved;
            } else {
                *pszTo++ = *pszFrom;
            }
        }
        *pszTo = '\0';
    }
    SetLengthFromText();
    return dwRemoved;
}

void KString::Replace(LPCSTR pszOld, LPCSTR pszNew)
{
    // An empty old text would "occur" before the first character; it replaces nothing.
    if (m_pszText == NULL || pszOld == NULL || pszOld[0] == '\0') {
        return;
    }
    const char* pszAt = strstr(m_pszText, pszOld);
    if (pszAt == NULL) {
        return;
    }
    size_t nBefore = static_cast<size_t>(pszAt - m_pszText);
    size_t nOld = strlen(pszOld);
    size_t nNew = pszNew != NULL ? strlen(pszNew) : 0;
    size_t nAfter = strlen(pszAt + nOld);
    size_t nResult = nBefore + nNew + nAfter;

    char* pszOldText = m_pszText;
    char* pszOldScratch = m_pszScratch;
    AllocPair(nResult);
    if (m_pszText != NULL) {
        memcpy(m_pszText, pszOldText, nBefore);
        if (nNew != 0) {
            memcpy(m_pszText + nBefore, pszNew, nNew);
        }
        memcpy(m_pszText + nBefore + nNew, pszAt + nOld, nAfter);
    }
    FreePair(pszOldText, pszOldScratch);
    SetLengthFromText();
}

void KString::StripComment()
{
    if (m_pszText == NULL) {
        return;
    }
    BOOL bInQuotes = FALSE;
    for (DWORD i = 0; i < m_dwLength && m_pszText[i] != '\0'; ++i) {
        if (m_pszText[i] == KSTRING_QUOTE) {
            bInQuotes = !bInQuotes;
        } else if (m_pszText[i] == KSTRING_COMMENT && !bInQuotes) {
            m_pszText[i] = '\0';
            break;
        }
    }
    Remove('\n');
    Remove('\r');
    Remove(KSTRING_TAB);
    TrimLeft();
    TrimRight();
}
