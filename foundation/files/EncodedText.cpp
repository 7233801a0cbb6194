// Reading text files whole and split into lines in their own encoding, and writing them so.
#include "foundation/files/EncodedText.h"

#include "foundation/files/HeldFileWrites.h"

namespace {

// The array also holds a closing zero, so its users pass the length 2 explicitly.
const char kUnicodeMark[] = "\xFF\xFE";

// Splits at each line feed (one byte, or one UTF-16 unit of two bytes), keeping it with its line.
void SplitLines(const std::string& bytes, size_t nStart, size_t nUnit, std::vector<std::string>& lines)
{
    size_t nLineStart = nStart;
    // Stepping by whole units keeps the two bytes of a UTF-16 character together: 00 0A (U+0A00)
    // is never taken for a line feed, and an odd last byte is not read as a unit.
    for (size_t i = nStart; i + nUnit <= bytes.size(); i += nUnit) {
        // In UTF-16 the high byte must be zero too: 0A 01 is the letter U+010A, not a line end.
        if (bytes[i] == '\n' && (nUnit == 1 || bytes[i + 1] == '\0')) {
            lines.push_back(bytes.substr(nLineStart, i + nUnit - nLineStart));
            nLineStart = i + nUnit;
        }
    }
    // What follows the last line feed becomes a line without an end: "a\nb" gives "a\n" and "b",
    // while "a\n" gives one line only.
    if (nLineStart < bytes.size())
        lines.push_back(bytes.substr(nLineStart));
}

} // namespace

BOOL ReadWholeFileBytes(LPCSTR pszPath, std::string& bytes, DWORD dwMaxSize, DWORD& dwError)
{
    CKernelHandle file(CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    if (!file.IsValid()) {
        dwError = GetLastError();
        return FALSE;
    }
    return ReadWholeOpenFileBytes(file.Get(), bytes, dwMaxSize, dwError);
}

BOOL ReadWholeOpenFileBytes(HANDLE hFile, std::string& bytes, DWORD dwMaxSize, DWORD& dwError)
{
    const DWORD dwSize = GetFileSize(hFile, NULL);
    if (dwSize == INVALID_FILE_SIZE || dwSize > dwMaxSize) {
        dwError = ERROR_FILE_TOO_LARGE;
        return FALSE;
    }
    bytes.resize(dwSize);
    DWORD dwRead = 0;
    // An empty file skips the read and succeeds with no bytes.
    if (dwSize > 0 && (!ReadFile(hFile, &bytes[0], dwSize, &dwRead, NULL) || dwRead != dwSize)) {
        dwError = GetLastError();
        return FALSE;
    }
    return TRUE;
}

BOOL HasUnicodeMark(const std::string& bytes)
{
    return bytes.size() >= 2 && bytes.compare(0, 2, kUnicodeMark, 2) == 0;
}

BOOL CEncodedTextFile::Read(LPCSTR pszPath)
{
    std::string bytes;
    DWORD dwError = 0;
    // Cleared before the read, so a failure leaves no lines of an earlier file behind.
    m_lines.clear();
    if (!ReadWholeFileBytes(pszPath, bytes, ENCODED_TEXT_MAX_SIZE, dwError)) {
        SetLastError(dwError);
        return FALSE;
    }
    m_bUnicode = HasUnicodeMark(bytes);
    SplitLines(bytes, m_bUnicode ? 2 : 0, m_bUnicode ? 2 : 1, m_lines);
    return TRUE;
}

CString CEncodedTextFile::GetLineText(int nLine) const
{
    const std::string& line = m_lines[nLine];
    const size_t nUnit = m_bUnicode ? 2 : 1;
    CString csText;
    for (size_t i = 0; i + nUnit <= line.size(); i += nUnit) {
        // The BYTE casts stop a byte from 0x80 up from being sign-extended, which would spoil the
        // value put together from low and high byte.
        const unsigned nChar = nUnit == 1 ? (BYTE)line[i] : (BYTE)line[i] | ((BYTE)line[i + 1] << 8);
        if (nChar == '\n' || nChar == '\r')
            break;
        // Counted in units: a UTF-16 surrogate pair reads as two question marks.
        csText += nChar < 0x80 ? static_cast<char>(nChar) : '?';
    }
    return csText;
}

BOOL CEncodedTextWriter::Create(LPCSTR pszPath, BOOL bUnicode)
{
    m_file.Reset(HeldCreateFile(pszPath, GENERIC_WRITE, 0, CREATE_NEW));
    m_bUnicode = bUnicode;
    // Set before the mark is written, because WriteBytes does nothing once the flag is TRUE; a
    // mark that cannot be written makes Create fail as well.
    m_bFailed = !m_file.IsValid();
    if (!m_bFailed && bUnicode)
        WriteBytes(std::string(kUnicodeMark, 2));
    return !m_bFailed;
}

BOOL CEncodedTextWriter::OpenToAppend(LPCSTR pszPath, BOOL bUnicode)
{
    m_file.Reset(HeldCreateFile(pszPath, GENERIC_WRITE, 0, OPEN_EXISTING));
    m_bUnicode = bUnicode;
    // The file's own encoding is not looked at and no mark is added, so bUnicode must match what
    // the file already holds.
    m_bFailed = !m_file.IsValid() || SetFilePointer(m_file.Get(), 0, NULL, FILE_END) == INVALID_SET_FILE_POINTER;
    return !m_bFailed;
}

void CEncodedTextWriter::WriteText(LPCSTR pszText)
{
    std::string bytes;
    for (const char* p = pszText; *p != '\0'; ++p) {
        bytes += *p;
        if (m_bUnicode)
            bytes += '\0';
    }
    WriteBytes(bytes);
}

void CEncodedTextWriter::WriteLine(LPCSTR pszText)
{
    WriteText(pszText);
    WriteText("\r\n");
}

void CEncodedTextWriter::WriteBytes(const std::string& bytes)
{
    DWORD dwWritten = 0;
    // One failed write blocks all later ones, so callers can write on unchecked and learn the
    // outcome from Close.
    if (m_bFailed || bytes.empty())
        return;
    if (!WriteFile(m_file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &dwWritten, NULL) ||
        dwWritten != bytes.size())
        m_bFailed = TRUE;
}

BOOL CEncodedTextWriter::Close()
{
    if (m_file.IsValid() && !FlushFileBuffers(m_file.Get()))
        m_bFailed = TRUE;
    // Taken before the reset, since the result depends on the handle still being held.
    const BOOL bOk = m_file.IsValid() && !m_bFailed;
    m_file.Reset();
    return bOk;
}
