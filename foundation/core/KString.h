// KString: the small owned narrow string in which INF and INI lines, registry names and values and
// file names travel through the K-prefixed layer. It is used extremely often and therefore writes
// no log lines. Every copy goes through Assign; bytewise copies would free the buffers twice.
#pragma once

#include <windows.h>

// Every buffer is allocated this many bytes longer than the length it is made for.
const DWORD KSTRING_SPARE_BYTES = 5;

class KString {
public:
    KString();
    ~KString();
    KString(const KString&) = delete;
    KString& operator=(const KString&) = delete;

    // n not above the recorded length: only the length becomes n (text and buffers stay).
    // Otherwise both buffers are replaced by zeroed ones of n + 5 bytes: the text is empty.
    void Reserve(DWORD n);
    // Copies the text (NULL counts as empty). An empty text leaves an empty string of length 0.
    void Assign(LPCSTR pszText);
    void Assign(const KString& ksText) { Assign(ksText.GetText()); }
    // Old text followed by the given one; the recorded length grows by the appended length.
    void Append(LPCSTR pszText);
    // Letters a to z become A to Z; every other byte stays.
    void MakeUpper();
    // The first n characters: the text itself when n is not below the recorded length, else the
    // scratch buffer. The pointer is good until the next operation on this string.
    LPCSTR Left(DWORD n);
    // Leading, resp. trailing, blanks and tabs.
    void TrimLeft();
    void TrimRight();
    // Removes nCount characters at nPos when they lie within the text, else nothing; returns the
    // text's length afterwards.
    DWORD Delete(DWORD nPos, DWORD nCount);
    // Removes every ch; returns how many were removed.
    DWORD Remove(char ch);
    // The first occurrence of pszOld (case-sensitive) becomes pszNew.
    void Replace(LPCSTR pszOld, LPCSTR pszNew);
    // INF/INI line clean-up: cut at the first ";" outside double quotes, drop line feeds, carriage
    // returns and tabs, trim blanks at both ends.
    void StripComment();

    // The text; "" for a string that never held one.
    LPCSTR GetText() const { return m_pszText != NULL ? m_pszText : ""; }
    operator LPCSTR() const { return GetText(); }
    DWORD GetLength() const { return m_dwLength; }
    // FALSE until the string is first given buffers (a never-assigned string or a list's
    // default element).
    BOOL HasBuffers() const { return m_pszText != NULL; }

private:
    // Puts two zeroed buffers of n + 5 bytes in place of the string's pair, without freeing the
    // old pair: callers keep it until they have read from it, then hand it to FreePair. Both
    // pointers are NULL when the memory cannot be had.
    void AllocPair(size_t n);
    static void FreePair(char* pszText, char* pszScratch);
    // Sets the recorded length to the length of the text the editing operation left.
    void SetLengthFromText();

    char* m_pszText;
    char* m_pszScratch;
    DWORD m_dwLength;
};
