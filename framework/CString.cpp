// CString: an owned, zero-terminated buffer with its length and capacity. Operations that take
// text may be given text from the same string: results are built before the old buffer goes.
#include "framework/CString.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The longest text a CString holds; beyond it an allocation fails as if memory were short.
const int kMaxLength = INT_MAX - 1;

// Size of the first buffer that LoadString tries, and the largest it grows to (a string-table
// entry has at most 65535 UTF-16 units, up to two bytes each in a double-byte code page).
const int kLoadStringFirstBuffer = 256;
// Doubling from 256 lands exactly on this value (256 * 512 = 131072), so LoadString's loop stops
// here.
const int kLoadStringLargestBuffer = 2 * 65536;

// A null pointer counts as empty text. The limit is checked before the size_t is narrowed to int,
// where a huge length could turn negative.
int TextLength(const char* psz)
{
    if (psz == nullptr) {
        return 0;
    }
    size_t nLength = strlen(psz);
    if (nLength > static_cast<size_t>(kMaxLength)) {
        throw std::bad_alloc();
    }
    return static_cast<int>(nLength);
}

// Compares by subtraction, because nLeft + nRight could overflow an int before it was tested.
// nLeft must already be between 0 and kMaxLength.
int AddLengths(int nLeft, int nRight)
{
    if (nRight > kMaxLength - nLeft) {
        throw std::bad_alloc();
    }
    return nLeft + nRight;
}

// strchr also finds the set's own terminator, so without the first test a zero byte inside the
// text would belong to every set.
bool IsInSet(char ch, const void* pContext)
{
    return ch != '\0' && strchr(static_cast<const char*>(pContext), ch) != nullptr;
}

bool IsSameChar(char ch, const void* pContext)
{
    return ch == *static_cast<const char*>(pContext);
}

bool IsWhiteSpace(char ch, const void*)
{
    // The cast matters: a char above 0x7F may be negative, and isspace is undefined for negative
    // values other than EOF.
    return isspace(static_cast<unsigned char>(ch)) != 0;
}

int Sign(int nValue)
{
    return (nValue > 0) - (nValue < 0);
}

// Ordinal comparison of lower-cased texts. Pure ASCII is compared in place; other text is
// lower-cased through the system, which knows the code page's letters.
int CompareIgnoringCase(const char* psz1, const char* psz2)
{
    // Unsigned, so that bytes from 0x80 up are recognised and tolower never receives a negative
    // value.
    const unsigned char* p1 = reinterpret_cast<const unsigned char*>(psz1);
    const unsigned char* p2 = reinterpret_cast<const unsigned char*>(psz2);
    for (;; ++p1, ++p2) {
        // The first non-ASCII byte on either side ends the quick path, and both texts are then
        // compared again from their start. A difference found earlier has already decided the
        // result: "ab" against "aC" answers -1 from 'b' and 'c'.
        if (*p1 >= 0x80 || *p2 >= 0x80) {
            break;
        }
        int c1 = tolower(*p1);
        int c2 = tolower(*p2);
        if (c1 != c2) {
            return Sign(c1 - c2);
        }
        if (c1 == 0) {
            return 0;
        }
    }
    CString cs1(psz1);
    CString cs2(psz2);
    cs1.MakeLower();
    cs2.MakeLower();
    return cs1.Compare(cs2);
}

// Finds the module that contains this code by the address of a static in it, so that in a DLL the
// strings come from the DLL and not from the program. The reference count is left unchanged, so
// the handle must not be freed.
HMODULE ModuleOfThisCode()
{
    static const char s_anchor = 0;
    HMODULE hModule = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &s_anchor, &hModule)) {
        hModule = GetModuleHandleA(nullptr);
    }
    return hModule;
}

} // namespace

CString::CString() noexcept : m_pchData(nullptr), m_nLength(0), m_nAllocLength(0)
{
}

// Delegating to the default constructor makes the object complete before Assign runs, so the
// destructor still cleans up if the allocation throws. The other constructors rely on this too.
CString::CString(const CString& src) : CString()
{
    Assign(src.m_pchData, src.m_nLength);
}

// Swapping with the fresh empty string takes over the buffer without allocating and leaves src
// empty.
CString::CString(CString&& src) noexcept : CString()
{
    Swap(src);
}

CString::CString(const char* psz) : CString()
{
    // A pointer whose value fits in 16 bits is a resource number made by MAKEINTRESOURCE, not an
    // address. It is loaded from the string table and must not be read as text; an id that can't
    // be loaded leaves the string empty.
    if (psz != nullptr && IS_INTRESOURCE(psz)) {
        LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
        return;
    }
    Assign(psz, TextLength(psz));
}

CString::CString(const char* pch, int nLength) : CString()
{
    if (pch != nullptr && nLength > 0) {
        Assign(pch, nLength);
    }
}

CString::CString(char ch, int nRepeat) : CString()
{
    if (nRepeat > 0) {
        Reserve(nRepeat);
        memset(m_pchData, ch, nRepeat);
        SetLength(nRepeat);
    }
}

CString::~CString()
{
    delete[] m_pchData;
}

CString& CString::operator=(const CString& src)
{
    if (this != &src) {
        Assign(src.m_pchData, src.m_nLength);
    }
    return *this;
}

// The old buffer moves into a local and is freed on return, while src receives the empty state.
// The self test keeps a string moved onto itself from losing its text.
CString& CString::operator=(CString&& src) noexcept
{
    if (this != &src) {
        CString old;
        Swap(old);
        Swap(src);
    }
    return *this;
}

// Unlike the constructor, this takes psz as text and does not look for a resource number. Null
// empties the string.
CString& CString::operator=(const char* psz)
{
    Assign(psz, TextLength(psz));
    return *this;
}

CString& CString::operator=(char ch)
{
    Assign(&ch, 1);
    return *this;
}

CString& CString::operator+=(const CString& src)
{
    Append(src.m_pchData, src.m_nLength);
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    Append(psz, TextLength(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    Append(&ch, 1);
    return *this;
}

// Gives the buffer back, unlike SetLength(0), which keeps the capacity for later use. Pointers
// from GetBuffer are invalid afterwards.
void CString::Empty()
{
    delete[] m_pchData;
    m_pchData = nullptr;
    m_nLength = 0;
    m_nAllocLength = 0;
}

// An index out of range reads as a zero byte, and SetAt ignores one, so neither can touch memory
// outside the text.
char CString::GetAt(int iChar) const
{
    if (iChar < 0 || iChar >= m_nLength) {
        return '\0';
    }
    return m_pchData[iChar];
}

void CString::SetAt(int iChar, char ch)
{
    if (iChar >= 0 && iChar < m_nLength) {
        m_pchData[iChar] = ch;
    }
}

void CString::FormatArgs(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

// Formats into a separate string and swaps at the end, so an argument may point into the text
// being replaced. A null format or an empty result leaves this string empty.
void CString::FormatV(const char* pszFormat, va_list args)
{
    CString result;
    result.AppendFormatV(pszFormat, args);
    Swap(result);
}

void CString::AppendFormatArgs(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

// Runs in two passes: the first measures the formatted text, the second writes it after a copy of
// the present text. Nothing changes when the format is null, the output is empty or measuring
// fails.
void CString::AppendFormatV(const char* pszFormat, va_list args)
{
    if (pszFormat == nullptr) {
        return;
    }
    va_list argsToMeasure;
    // Measuring uses up a va_list, so it works on a copy and leaves args fresh for the second
    // pass.
    va_copy(argsToMeasure, args);
    int nFormatted = _vscprintf(pszFormat, argsToMeasure);
    va_end(argsToMeasure);
    if (nFormatted <= 0) {
        return;
    }
    // A fresh buffer: the arguments may point into this string's own text.
    CString result;
    result.Reserve(AddLengths(m_nLength, nFormatted));
    if (m_nLength > 0) {
        memcpy(result.m_pchData, m_pchData, m_nLength);
    }
    // The extra 1 is the terminator's place; Reserve allocates that byte beyond the capacity it is
    // asked for.
    int nWritten = _vsnprintf(result.m_pchData + m_nLength, nFormatted + 1, pszFormat, args);
    if (nWritten < 0 || nWritten > nFormatted) {
        nWritten = nFormatted;
    }
    result.SetLength(m_nLength + nWritten);
    Swap(result);
}

// Searches by length, so it can find a zero byte inside the text. The overload for substrings uses
// strstr and stops at the first zero byte.
int CString::Find(char ch, int iStart) const
{
    if (iStart < 0 || iStart >= m_nLength) {
        return -1;
    }
    const void* pFound = memchr(m_pchData + iStart, ch, m_nLength - iStart);
    return pFound ? static_cast<int>(static_cast<const char*>(pFound) - m_pchData) : -1;
}

int CString::Find(const char* pszSub, int iStart) const
{
    // A start equal to the length is allowed here, unlike in the overload for one character: an
    // empty pszSub is found there, so "abc" searched from 3 answers 3.
    if (pszSub == nullptr || iStart < 0 || iStart > m_nLength) {
        return -1;
    }
    const char* pszText = GetString();
    const char* pFound = strstr(pszText + iStart, pszSub);
    return pFound ? static_cast<int>(pFound - pszText) : -1;
}

int CString::ReverseFind(char ch) const
{
    for (int i = m_nLength - 1; i >= 0; --i) {
        if (m_pchData[i] == ch) {
            return i;
        }
    }
    return -1;
}

int CString::FindOneOf(const char* pszCharSet) const
{
    if (pszCharSet == nullptr) {
        return -1;
    }
    const char* pszText = GetString();
    const char* pFound = strpbrk(pszText, pszCharSet);
    return pFound ? static_cast<int>(pFound - pszText) : -1;
}

CString CString::Mid(int iFirst) const
{
    return Mid(iFirst, m_nLength);
}

// Out-of-range arguments are clamped, not refused: on "hello", Mid(-2, 3) becomes Mid(0, 3) and
// gives "hel". The count is limited against the space left, which avoids computing iFirst +
// nCount, a sum that could overflow.
CString CString::Mid(int iFirst, int nCount) const
{
    iFirst = std::max(iFirst, 0);
    nCount = std::max(nCount, 0);
    if (iFirst >= m_nLength) {
        return CString();
    }
    nCount = std::min(nCount, m_nLength - iFirst);
    return CString(m_pchData + iFirst, nCount);
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    // Clamped before the subtraction so that the start stays within the text: Right(2) of "hello"
    // becomes Mid(3, 2), "lo".
    nCount = std::min(std::max(nCount, 0), m_nLength);
    return Mid(m_nLength - nCount, nCount);
}

CString CString::SpanIncluding(const char* pszCharSet) const
{
    if (pszCharSet == nullptr) {
        return CString();
    }
    return Left(static_cast<int>(strspn(GetString(), pszCharSet)));
}

CString CString::SpanExcluding(const char* pszCharSet) const
{
    if (pszCharSet == nullptr) {
        return *this;
    }
    return Left(static_cast<int>(strcspn(GetString(), pszCharSet)));
}

CString& CString::MakeUpper()
{
    if (m_nLength > 0) {
        // Given the length explicitly, the system converts in place by the rules of the ANSI code
        // page.
        CharUpperBuffA(m_pchData, static_cast<DWORD>(m_nLength));
    }
    return *this;
}

CString& CString::MakeLower()
{
    if (m_nLength > 0) {
        CharLowerBuffA(m_pchData, static_cast<DWORD>(m_nLength));
    }
    return *this;
}

CString& CString::MakeReverse()
{
    if (m_nLength > 0) {
        std::reverse(m_pchData, m_pchData + m_nLength);
    }
    return *this;
}

// Shared by the TrimLeft overloads, which differ only in the test they pass; pContext is handed to
// that test unread. The kept text slides to the front in a single move, and the capacity stays as
// it was.
CString& CString::TrimLeftWhere(bool (*pfnMatches)(char, const void*), const void* pContext)
{
    int nSkip = 0;
    while (nSkip < m_nLength && pfnMatches(m_pchData[nSkip], pContext)) {
        ++nSkip;
    }
    if (nSkip > 0) {
        memmove(m_pchData, m_pchData + nSkip, m_nLength - nSkip);
        SetLength(m_nLength - nSkip);
    }
    return *this;
}

CString& CString::TrimRightWhere(bool (*pfnMatches)(char, const void*), const void* pContext)
{
    int nKeep = m_nLength;
    while (nKeep > 0 && pfnMatches(m_pchData[nKeep - 1], pContext)) {
        --nKeep;
    }
    if (nKeep < m_nLength) {
        SetLength(nKeep);
    }
    return *this;
}

CString& CString::Trim()
{
    // Trimming the right end first leaves fewer bytes for TrimLeft to move.
    return TrimRight().TrimLeft();
}

CString& CString::Trim(char chTarget)
{
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString& CString::Trim(const char* pszTargets)
{
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

CString& CString::TrimLeft()
{
    return TrimLeftWhere(IsWhiteSpace, nullptr);
}

CString& CString::TrimLeft(char chTarget)
{
    // The address of the parameter is enough, since the test is used only during this call.
    return TrimLeftWhere(IsSameChar, &chTarget);
}

CString& CString::TrimLeft(const char* pszTargets)
{
    if (pszTargets == nullptr) {
        return *this;
    }
    return TrimLeftWhere(IsInSet, pszTargets);
}

CString& CString::TrimRight()
{
    return TrimRightWhere(IsWhiteSpace, nullptr);
}

CString& CString::TrimRight(char chTarget)
{
    return TrimRightWhere(IsSameChar, &chTarget);
}

CString& CString::TrimRight(const char* pszTargets)
{
    if (pszTargets == nullptr) {
        return *this;
    }
    return TrimRightWhere(IsInSet, pszTargets);
}

int CString::Replace(char chOld, char chNew)
{
    if (chOld == chNew) {
        return 0;
    }
    int nCount = 0;
    for (int i = 0; i < m_nLength; ++i) {
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++nCount;
        }
    }
    return nCount;
}

// Scans left to right without overlap and never rescans inserted text: replacing "aa" by "b" in
// "aaa" gives "ba" and answers 1. A null or empty pszOld changes nothing; a null pszNew removes
// the matches.
int CString::Replace(const char* pszOld, const char* pszNew)
{
    int nOldLength = TextLength(pszOld);
    if (nOldLength == 0) {
        return 0;
    }
    int nNewLength = TextLength(pszNew);
    CString result;
    int nCount = 0;
    // Marks the end of the source text already carried into result, so the unmatched stretch
    // between two matches is appended in one piece.
    int iCopied = 0;
    for (int i = 0; i + nOldLength <= m_nLength;) {
        if (memcmp(m_pchData + i, pszOld, nOldLength) == 0) {
            result.Append(m_pchData + iCopied, i - iCopied);
            result.Append(pszNew, nNewLength);
            i += nOldLength;
            iCopied = i;
            ++nCount;
        } else {
            ++i;
        }
    }
    // Without a match, result is still empty and must not replace the text.
    if (nCount > 0) {
        result.Append(m_pchData + iCopied, m_nLength - iCopied);
        Swap(result);
    }
    return nCount;
}

int CString::Remove(char chRemove)
{
    int nKept = 0;
    for (int i = 0; i < m_nLength; ++i) {
        if (m_pchData[i] != chRemove) {
            // nKept never passes i, so compacting in place overwrites only bytes already read:
            // removing 'a' from "banana" leaves "bnn" and answers 3.
            m_pchData[nKept++] = m_pchData[i];
        }
    }
    int nRemoved = m_nLength - nKept;
    if (nRemoved > 0) {
        SetLength(nKept);
    }
    return nRemoved;
}

int CString::Insert(int iIndex, char ch)
{
    return InsertChars(iIndex, &ch, 1);
}

int CString::Insert(int iIndex, const char* psz)
{
    return InsertChars(iIndex, psz, TextLength(psz));
}

// Builds the new text aside, so pch may lie inside this string. An index beyond either end is
// moved to that end, and the answer is the resulting length.
int CString::InsertChars(int iIndex, const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0) {
        return m_nLength;
    }
    iIndex = std::min(std::max(iIndex, 0), m_nLength);
    CString result;
    result.Reserve(AddLengths(m_nLength, nLength));
    result.Append(m_pchData, iIndex);
    result.Append(pch, nLength);
    result.Append(m_pchData + iIndex, m_nLength - iIndex);
    Swap(result);
    return m_nLength;
}

int CString::Delete(int iIndex, int nCount)
{
    iIndex = std::max(iIndex, 0);
    if (nCount <= 0 || iIndex >= m_nLength) {
        return m_nLength;
    }
    nCount = std::min(nCount, m_nLength - iIndex);
    // The tail moves down over the deleted part: Delete(1, 2) on "abcdef" moves three bytes from
    // index 3 to index 1, giving "adef". The ranges can overlap, which memmove allows.
    memmove(m_pchData + iIndex, m_pchData + iIndex + nCount, m_nLength - iIndex - nCount);
    SetLength(m_nLength - nCount);
    return m_nLength;
}

int CString::Compare(const char* psz) const
{
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1. Null compares
    // as empty text.
    return Sign(strcmp(GetString(), psz ? psz : ""));
}

int CString::CompareNoCase(const char* psz) const
{
    return CompareIgnoringCase(GetString(), psz ? psz : "");
}

char* CString::GetBuffer()
{
    return GetBuffer(m_nLength);
}

// Even a request for 0 allocates when there is no buffer yet, so the pointer is never null. It
// holds until the next call that reallocates or swaps the buffer; after writing through it, call
// ReleaseBuffer so that the length matches the text.
char* CString::GetBuffer(int nMinBufferLength)
{
    Reserve(std::max(nMinBufferLength, m_nLength));
    return m_pchData;
}

// When the text grows, the bytes between the old and the new length are not initialised; the
// caller must fill them.
char* CString::GetBufferSetLength(int nLength)
{
    nLength = std::max(nLength, 0);
    GetBuffer(nLength);
    SetLength(nLength);
    return m_pchData;
}

// A negative length means the text ends at its first zero byte; a larger one than the buffer holds
// is cut to the capacity.
void CString::ReleaseBuffer(int nNewLength)
{
    if (m_pchData == nullptr) {
        return;
    }
    if (nNewLength < 0) {
        // Bounded: a buffer written without its terminator still ends within its capacity.
        nNewLength = static_cast<int>(strnlen(m_pchData, m_nAllocLength));
    }
    SetLength(std::min(nNewLength, m_nAllocLength));
}

void CString::ReleaseBufferSetLength(int nNewLength)
{
    // Clamped so that a negative length means empty here and doesn't start ReleaseBuffer's search
    // for the terminator.
    ReleaseBuffer(std::max(nNewLength, 0));
}

// Loads into a separate string, doubling the buffer until the text fits with room to spare. A
// missing or empty entry empties this string and answers FALSE.
BOOL CString::LoadString(UINT nID)
{
    HMODULE hModule = ModuleOfThisCode();
    for (int nBufferSize = kLoadStringFirstBuffer;; nBufferSize *= 2) {
        CString result;
        // The capacity excludes the terminator while LoadStringA's size includes it, hence
        // nBufferSize - 1 for the one and nBufferSize for the other.
        int nLoaded = ::LoadStringA(hModule, nID, result.GetBuffer(nBufferSize - 1), nBufferSize);
        if (nLoaded <= 0) {
            Empty();
            return FALSE;
        }
        // A text that fills the buffer may have been cut short: try a larger one.
        if (nLoaded < nBufferSize - 1 || nBufferSize >= kLoadStringLargestBuffer) {
            result.ReleaseBuffer(nLoaded);
            Swap(result);
            return TRUE;
        }
    }
}

// Call repeatedly with the same iStart, beginning at 0, until it becomes -1. Runs of delimiters
// count as one: "a,,b" split at "," gives "a" with iStart 2, then "b" with iStart 5, and the next
// call sets -1.
CString CString::Tokenize(const char* pszTokens, int& iStart) const
{
    if (iStart < 0 || iStart >= m_nLength) {
        iStart = -1;
        return CString();
    }
    if (pszTokens == nullptr || *pszTokens == '\0') {
        // No delimiters: the rest is the one token left.
        CString rest = Mid(iStart);
        iStart = m_nLength;
        return rest;
    }
    int iFirst = iStart;
    while (iFirst < m_nLength && IsInSet(m_pchData[iFirst], pszTokens)) {
        ++iFirst;
    }
    if (iFirst >= m_nLength) {
        iStart = -1;
        return CString();
    }
    int iEnd = iFirst;
    while (iEnd < m_nLength && !IsInSet(m_pchData[iEnd], pszTokens)) {
        ++iEnd;
    }
    // Steps over the delimiter that ended the token. After the last token this passes the end of
    // the text, which the next call reports as -1.
    iStart = iEnd + 1;
    return CString(m_pchData + iFirst, iEnd - iFirst);
}

// Replaces the text and reuses the buffer when it is large enough. Null or empty input sets the
// length to 0 but keeps any buffer.
void CString::Assign(const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0) {
        SetLength(0);
        return;
    }
    if (m_pchData != nullptr && pch >= m_pchData && pch <= m_pchData + m_nAllocLength) {
        // Part of this string's own text: it fits in place.
        memmove(m_pchData, pch, nLength);
    } else {
        // With the length at 0, a reallocation in Reserve copies just the terminator and not text
        // that is about to be overwritten.
        SetLength(0);
        Reserve(nLength);
        memcpy(m_pchData, pch, nLength);
    }
    SetLength(nLength);
}

void CString::Append(const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0) {
        return;
    }
    int nNewLength = AddLengths(m_nLength, nLength);
    if (m_pchData != nullptr && pch >= m_pchData && pch <= m_pchData + m_nAllocLength) {
        // Part of this string's own text: keep its offset across a reallocation.
        ptrdiff_t nOffset = pch - m_pchData;
        Reserve(nNewLength);
        pch = m_pchData + nOffset;
    } else {
        Reserve(nNewLength);
    }
    // The source may be this string's own text, so the copy starts at the old length and the
    // terminator is written only afterwards.
    memmove(m_pchData + m_nLength, pch, nLength);
    SetLength(nNewLength);
}

// Makes room for nChars characters plus a terminator without changing the text or its length. It
// never shrinks, and it allocates even for 0 when there is no buffer, which GetBuffer depends on.
void CString::Reserve(int nChars)
{
    if (nChars < 0 || nChars > kMaxLength) {
        throw std::bad_alloc();
    }
    if (m_pchData != nullptr && nChars <= m_nAllocLength) {
        return;
    }
    int nAlloc = nChars;
    // The first allocation is exact; later ones grow by at least half, so a capacity of 100 asked
    // for 101 becomes 150. The limit keeps that sum from overflowing an int.
    if (m_pchData != nullptr && m_nAllocLength <= kMaxLength / 2) {
        // Grow geometrically so that appending in a loop stays linear.
        nAlloc = std::max(nAlloc, m_nAllocLength + m_nAllocLength / 2);
    }
    char* pNew = new char[static_cast<size_t>(nAlloc) + 1];
    if (m_pchData != nullptr) {
        // The terminator is copied too. The new buffer is allocated before the old one is deleted,
        // so a failed allocation leaves the string unchanged.
        memcpy(pNew, m_pchData, static_cast<size_t>(m_nLength) + 1);
    } else {
        pNew[0] = '\0';
    }
    delete[] m_pchData;
    m_pchData = pNew;
    m_nAllocLength = nAlloc;
}

// Sets the length and writes the terminator there, without checking the capacity: an existing
// buffer must already have room. With no buffer, length 0 stays unallocated.
void CString::SetLength(int nLength)
{
    if (m_pchData == nullptr) {
        if (nLength == 0) {
            return;
        }
        Reserve(nLength);
    }
    m_nLength = nLength;
    m_pchData[nLength] = '\0';
}

// Exchanges three plain members and can't fail, so methods that build a result aside can commit it
// as their last step.
void CString::Swap(CString& other) noexcept
{
    std::swap(m_pchData, other.m_pchData);
    std::swap(m_nLength, other.m_nLength);
    std::swap(m_nAllocLength, other.m_nAllocLength);
}

CString operator+(const CString& s1, const CString& s2)
{
    CString result(s1);
    result += s2;
    return result;
}

CString operator+(const CString& s1, const char* psz2)
{
    CString result(s1);
    result += psz2;
    return result;
}

CString operator+(const char* psz1, const CString& s2)
{
    CString result;
    // Appending to an empty string takes psz1 as text, whereas the constructor would read a small
    // pointer value as a resource number. Null adds nothing.
    result += psz1;
    result += s2;
    return result;
}

CString operator+(const CString& s1, char ch2)
{
    CString result(s1);
    result += ch2;
    return result;
}

CString operator+(char ch1, const CString& s2)
{
    CString result(ch1);
    result += s2;
    return result;
}

// All these operators rest on Compare, so they are case-sensitive, go by byte value and treat a
// null pointer as empty text.
bool operator==(const CString& s1, const CString& s2) { return s1.Compare(s2) == 0; }
bool operator==(const CString& s1, const char* psz2) { return s1.Compare(psz2) == 0; }
bool operator==(const char* psz1, const CString& s2) { return s2.Compare(psz1) == 0; }
bool operator!=(const CString& s1, const CString& s2) { return s1.Compare(s2) != 0; }
bool operator!=(const CString& s1, const char* psz2) { return s1.Compare(psz2) != 0; }
bool operator!=(const char* psz1, const CString& s2) { return s2.Compare(psz1) != 0; }
bool operator<(const CString& s1, const CString& s2) { return s1.Compare(s2) < 0; }
bool operator<(const CString& s1, const char* psz2) { return s1.Compare(psz2) < 0; }
// With the plain pointer on the left the operands are swapped, so the test is mirrored: psz1 < s2
// holds when s2 compares greater than psz1. The other ordering operators of this form do the same.
bool operator<(const char* psz1, const CString& s2) { return s2.Compare(psz1) > 0; }
bool operator>(const CString& s1, const CString& s2) { return s1.Compare(s2) > 0; }
bool operator>(const CString& s1, const char* psz2) { return s1.Compare(psz2) > 0; }
bool operator>(const char* psz1, const CString& s2) { return s2.Compare(psz1) < 0; }
bool operator<=(const CString& s1, const CString& s2) { return s1.Compare(s2) <= 0; }
bool operator<=(const CString& s1, const char* psz2) { return s1.Compare(psz2) <= 0; }
bool operator<=(const char* psz1, const CString& s2) { return s2.Compare(psz1) >= 0; }
bool operator>=(const CString& s1, const CString& s2) { return s1.Compare(s2) >= 0; }
bool operator>=(const CString& s1, const char* psz2) { return s1.Compare(psz2) >= 0; }
bool operator>=(const char* psz1, const CString& s2) { return s2.Compare(psz1) <= 0; }
