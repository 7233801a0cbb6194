// Converts a setup INI file of the older generation, marked by "DEVTYPE_INI_FILE=1", into one the
// engine takes: the marker line becomes "DEVTYPE_YOR_INI_FILE =1". The file is handled as bytes in
// its own encoding (ANSI, or UTF-16LE with its byte-order mark) and line ends, and replaced in one
// step by a complete new copy beside it, so that a failure leaves it as it was.
#include "setupfile/facade/CINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/EncodedText.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"

#include <string>
#include <vector>

namespace {

template <class Char>
std::basic_string<Char> Widen(const char* psz)
{
    std::basic_string<Char> text;
    for (; *psz; ++psz)
        text += static_cast<Char>(*psz);
    return text;
}

// Replaces each line whose blank-free text holds the marker; line ends stay as they were. TRUE
// when a line was replaced.
template <class Char>
BOOL ReplaceMarkerLines(const std::basic_string<Char>& text, std::basic_string<Char>& converted)
{
    const std::basic_string<Char> marker = Widen<Char>("DEVTYPE_INI_FILE=1");
    const std::basic_string<Char> replacement = Widen<Char>("DEVTYPE_YOR_INI_FILE =1");
    BOOL bReplaced = FALSE;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t nEnd = text.find(static_cast<Char>('\n'), nStart);
        nEnd = nEnd == std::basic_string<Char>::npos ? text.size() : nEnd + 1;
        size_t nContentEnd = nEnd;
        while (nContentEnd > nStart && (text[nContentEnd - 1] == '\n' || text[nContentEnd - 1] == '\r'))
            --nContentEnd;
        std::basic_string<Char> compact;
        for (size_t i = nStart; i < nContentEnd; ++i)
            if (text[i] != ' ')
                compact += text[i];
        if (compact.find(marker) != std::basic_string<Char>::npos) {
            converted += replacement;
            bReplaced = TRUE;
        } else {
            converted.append(text, nStart, nContentEnd - nStart);
        }
        converted.append(text, nContentEnd, nEnd - nContentEnd);
        nStart = nEnd;
    }
    return bReplaced;
}

// Writes the bytes to a new file created beside the original and moves it over the original.
BOOL ReplaceFileBytes(LPCSTR pszPath, const std::string& bytes, DWORD& dwError)
{
    // A read-only file is not to be written: Windows refuses the replace, Wine would not.
    const DWORD dwAttributes = GetFileAttributesA(pszPath);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        dwError = dwAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_ACCESS_DENIED;
        return FALSE;
    }
    for (int nTry = 0; nTry < 100; ++nTry) {
        char szTemp[MAX_PATH + 32] = {};
        wsprintfA(szTemp, "%s.%lu-%d.new", pszPath, GetCurrentProcessId(), nTry);
        CKernelHandle file(HeldCreateFile(szTemp, GENERIC_WRITE, 0, CREATE_NEW));
        if (!file.IsValid()) {
            dwError = GetLastError();
            if (dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS)
                continue;
            return FALSE;
        }
        DWORD dwWritten = 0;
        const BOOL bWritten = WriteFile(file.Get(), bytes.data(), (DWORD)bytes.size(), &dwWritten, NULL) &&
                              dwWritten == bytes.size() && FlushFileBuffers(file.Get());
        dwError = GetLastError();
        file.Reset();
        if (bWritten && HeldMoveFile(szTemp, pszPath, TRUE))
            return TRUE;
        if (bWritten)
            dwError = GetLastError();
        HeldDeleteFile(szTemp);
        return FALSE;
    }
    return FALSE;
}

} // namespace

void CINIFile::ConvertLegacyINIFile(LPCSTR pszINIFile)
{
    LOG_SCOPE("CINIFile::ConvertLegacyINIFile : pszINIFile = %s", pszINIFile);
    std::string bytes;
    DWORD dwError = 0;
    if (!ReadWholeFileBytes(pszINIFile, bytes, ENCODED_TEXT_MAX_SIZE, dwError)) {
        _log.Failure("%s cannot be read, error = %lu: not converted", pszINIFile, dwError);
        return;
    }
    std::string converted;
    BOOL bReplaced = FALSE;
    if (HasUnicodeMark(bytes)) {
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        if (!text.empty())
            memcpy(&text[0], bytes.data() + 2, text.size() * 2);
        std::u16string convertedText;
        bReplaced = ReplaceMarkerLines(text, convertedText);
        converted.assign(bytes, 0, 2);
        converted.append(reinterpret_cast<const char*>(convertedText.data()), convertedText.size() * 2);
        if (bytes.size() % 2 != 0)
            converted += bytes.back();
    } else {
        bReplaced = ReplaceMarkerLines(bytes, converted);
    }
    if (!bReplaced) {
        _log.Exit("CINIFile::ConvertLegacyINIFile : no legacy marker, left as it is");
        return;
    }
    if (!ReplaceFileBytes(pszINIFile, converted, dwError)) {
        _log.Failure("%s cannot be rewritten, error = %lu: left as it was", pszINIFile, dwError);
        return;
    }
    _log.Exit("CINIFile::ConvertLegacyINIFile : converted");
}
