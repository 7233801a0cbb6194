// What CFileUtils reads out of a file's content and attributes: its last-write date, whether two
// text files hold the same lines, and whether two files hold the same bytes.
#include "foundation/files/CFileUtils.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/ComparableText.h"

#include <string>
#include <vector>

namespace {

// Lines are compared in chunks of at most this many characters, as the C runtime's line reader
// with a 1000-character buffer hands them out.
constexpr size_t TEXT_COMPARE_CHUNK = 999;

// A text file read as the C runtime's "r, ccs=UNICODE" mode reads it: a UTF-8 or UTF-16LE byte
// order mark decides the encoding, a file without one is UTF-16LE; CR LF reads as LF.
// The whole file's bytes; FALSE when it cannot be read whole or is larger than
// TEXT_COMPARE_MAX_FILE.
BOOL ReadWholeFile(LPCSTR pszPath, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile.Get(), &size) || size.QuadPart > TEXT_COMPARE_MAX_FILE)
        return FALSE;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD dwRead = 0;
    if (!bytes.empty() &&
        (!ReadFile(hFile.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &dwRead, NULL) ||
         dwRead != bytes.size()))
        return FALSE;
    return TRUE;
}

class CUnicodeTextReader {
public:
    BOOL Open(LPCSTR pszPath)
    {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(pszPath, bytes))
            return FALSE;
        Decode(bytes);
        return TRUE;
    }

    // The whole decoded text.
    void TakeText(std::wstring& text)
    {
        text.swap(m_text);
        m_text.clear();
    }

private:
    void Decode(const std::vector<unsigned char>& bytes)
    {
        std::wstring raw;
        if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            const char* pUtf8 = reinterpret_cast<const char*>(bytes.data()) + 3;
            int nBytes = static_cast<int>(bytes.size() - 3);
            int nChars = nBytes > 0 ? MultiByteToWideChar(CP_UTF8, 0, pUtf8, nBytes, NULL, 0) : 0;
            if (nChars > 0) {
                raw.resize(static_cast<size_t>(nChars));
                MultiByteToWideChar(CP_UTF8, 0, pUtf8, nBytes, &raw[0], nChars);
            }
        } else {
            size_t nStart = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
            for (size_t i = nStart; i + 1 < bytes.size(); i += 2)
                raw.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        m_text.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == L'\r' && i + 1 < raw.size() && raw[i + 1] == L'\n')
                continue;
            m_text.push_back(raw[i]);
        }
    }

    std::wstring m_text;
};

bool IsTrimmedSpace(wchar_t ch) { return ch == L' ' || (ch >= L'\t' && ch <= L'\r'); }

} // namespace

BOOL CComparableText::Read(LPCSTR pszPath)
{
    m_lines.clear();
    m_text.clear();
    CUnicodeTextReader reader;
    if (pszPath == NULL || !reader.Open(pszPath))
        return FALSE;
    reader.TakeText(m_text);
    for (size_t nPos = 0; nPos < m_text.size();) {
        size_t nEnd = nPos;
        while (nEnd < m_text.size() && nEnd - nPos < TEXT_COMPARE_CHUNK) {
            if (m_text[nEnd++] == L'\n')
                break;
        }
        size_t nFirst = nPos;
        size_t nLast = nEnd;
        while (nFirst < nLast && IsTrimmedSpace(m_text[nFirst]))
            ++nFirst;
        while (nLast > nFirst && IsTrimmedSpace(m_text[nLast - 1]))
            --nLast;
        m_lines.emplace_back(nFirst, nLast - nFirst);
        nPos = nEnd;
    }
    return TRUE;
}

bool CComparableText::SameAs(const CComparableText& other) const
{
    if (m_lines.empty() || m_lines.size() != other.m_lines.size())
        return false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto& mine = m_lines[i];
        const auto& theirs = other.m_lines[i];
        if (mine.second != theirs.second ||
            m_text.compare(mine.first, mine.second, other.m_text, theirs.first, theirs.second) != 0)
            return false;
    }
    return true;
}

BOOL CFileUtils::GetFileDate(LPCSTR pszPath, FILE_DATE* pFileDate)
{
    if (pszPath == NULL || pFileDate == NULL)
        return FALSE;
    CKernelHandle hFile(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return FALSE;
    FILETIME ftLastWrite;
    if (!GetFileTime(hFile.Get(), NULL, NULL, &ftLastWrite))
        return FALSE;
    SYSTEMTIME stUtc, stLocal;
    if (!FileTimeToSystemTime(&ftLastWrite, &stUtc) ||
        !SystemTimeToTzSpecificLocalTime(NULL, &stUtc, &stLocal))
        return FALSE;
    pFileDate->dwMonth = stLocal.wMonth;
    pFileDate->dwDay = stLocal.wDay;
    pFileDate->dwYear = stLocal.wYear;
    return TRUE;
}

BOOL CFileUtils::IsSameTextFile(LPCSTR pszFirstPath, LPCSTR pszSecondPath)
{
    // Two empty files are not "the same text": the answer turns TRUE only on a matching line.
    CComparableText first, second;
    return first.Read(pszFirstPath) && second.Read(pszSecondPath) && first.SameAs(second);
}

BOOL CFileUtils::IsSameFileContent(LPCSTR pszFirstPath, LPCSTR pszSecondPath)
{
    std::vector<unsigned char> first, second;
    return pszFirstPath != NULL && pszSecondPath != NULL && ReadWholeFile(pszFirstPath, first) &&
           ReadWholeFile(pszSecondPath, second) && first == second;
}
