// CString: the program's owned narrow (ANSI) text. Every operation is safe on any argument:
// positions and counts out of range are clamped, null text pointers read as empty text.
#pragma once

#include <windows.h>
#include <stdarg.h>

#include <type_traits>

class CString {
public:
    CString() noexcept;
    CString(const CString& src);
    CString(CString&& src) noexcept;
    // A pointer below 0x10000 is a string-table id (MAKEINTRESOURCE): the text is loaded.
    CString(const char* psz);
    // nLength characters from pch; they may hold zeros.
    CString(const char* pch, int nLength);
    explicit CString(char ch, int nRepeat = 1);
    ~CString();

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    CString& operator+=(const CString& src);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    int GetLength() const { return m_nLength; }
    BOOL IsEmpty() const { return m_nLength == 0; }
    void Empty();

    // Out of range: GetAt and operator[] answer 0, SetAt does nothing.
    char GetAt(int iChar) const;
    void SetAt(int iChar, char ch);
    char operator[](int iChar) const { return GetAt(iChar); }

    const char* GetString() const { return m_pchData ? m_pchData : ""; }
    operator const char*() const { return GetString(); }

    // printf formatting of the C runtime (with %ws, %S, %I64d, %Iu); any length. A CString
    // argument is passed as its text, so "%s" takes it directly; other class objects do not
    // compile, as they cannot pass through a C argument list.
    template <class... ARGS>
    void Format(const char* pszFormat, const ARGS&... args)
    {
        FormatArgs(pszFormat, FormatArg(args)...);
    }
    template <class... ARGS>
    void AppendFormat(const char* pszFormat, const ARGS&... args)
    {
        AppendFormatArgs(pszFormat, FormatArg(args)...);
    }
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormatV(const char* pszFormat, va_list args);

    // Searches answer the zero-based index, or -1.
    int Find(char ch, int iStart = 0) const;
    int Find(const char* pszSub, int iStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* pszCharSet) const;

    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    // The leading characters that are (are not) in the set.
    CString SpanIncluding(const char* pszCharSet) const;
    CString SpanExcluding(const char* pszCharSet) const;

    // Case follows the system's ANSI code page, as the file system's does.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Without an argument white space is trimmed.
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);

    // Each answers the number of replaced or removed occurrences.
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    int Remove(char chRemove);

    // Each answers the new length.
    int Insert(int iIndex, char ch);
    int Insert(int iIndex, const char* psz);
    int Delete(int iIndex, int nCount = 1);

    // <0, 0 or >0 as this text sorts before, equal to or after the other (byte order).
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;

    // A writable buffer of at least nMinBufferLength characters plus the terminator, holding the
    // current text; ReleaseBuffer ends the writing (-1: the text ends at the first zero).
    char* GetBuffer();
    char* GetBuffer(int nMinBufferLength);
    char* GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength);

    // The text of a string-table entry of the module that holds this code; FALSE (and empty text)
    // when there is none.
    BOOL LoadString(UINT nID);

    // The next token after iStart, delimited by the characters of pszTokens; iStart moves past it,
    // and becomes -1 (with an empty answer) when no token is left.
    CString Tokenize(const char* pszTokens, int& iStart) const;

private:
    template <class T>
    static const T& FormatArg(const T& arg)
    {
        static_assert(std::is_trivially_copyable<T>::value,
                      "only numbers, pointers and CString can be formatted; pass text as const char*");
        return arg;
    }
    static const char* FormatArg(const CString& arg) { return arg.GetString(); }
    void FormatArgs(const char* pszFormat, ...);
    void AppendFormatArgs(const char* pszFormat, ...);

    void Assign(const char* pch, int nLength);
    void Append(const char* pch, int nLength);
    int InsertChars(int iIndex, const char* pch, int nLength);
    void Reserve(int nChars);
    void SetLength(int nLength);
    void Swap(CString& other) noexcept;
    CString& TrimLeftWhere(bool (*pfnMatches)(char, const void*), const void* pContext);
    CString& TrimRightWhere(bool (*pfnMatches)(char, const void*), const void* pContext);

    char* m_pchData;    // null until something is stored
    int m_nLength;      // characters before the terminator
    int m_nAllocLength; // characters the buffer holds before the terminator
};

CString operator+(const CString& s1, const CString& s2);
CString operator+(const CString& s1, const char* psz2);
CString operator+(const char* psz1, const CString& s2);
CString operator+(const CString& s1, char ch2);
CString operator+(char ch1, const CString& s2);

bool operator==(const CString& s1, const CString& s2);
bool operator==(const CString& s1, const char* psz2);
bool operator==(const char* psz1, const CString& s2);
bool operator!=(const CString& s1, const CString& s2);
bool operator!=(const CString& s1, const char* psz2);
bool operator!=(const char* psz1, const CString& s2);
bool operator<(const CString& s1, const CString& s2);
bool operator<(const CString& s1, const char* psz2);
bool operator<(const char* psz1, const CString& s2);
bool operator>(const CString& s1, const CString& s2);
bool operator>(const CString& s1, const char* psz2);
bool operator>(const char* psz1, const CString& s2);
bool operator<=(const CString& s1, const CString& s2);
bool operator<=(const CString& s1, const char* psz2);
bool operator<=(const char* psz1, const CString& s2);
bool operator>=(const CString& s1, const CString& s2);
bool operator>=(const CString& s1, const char* psz2);
bool operator>=(const char* psz1, const CString& s2);
