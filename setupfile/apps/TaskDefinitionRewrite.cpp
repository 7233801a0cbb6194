// The delay-free copy of a scheduled task's definition.
#include "setupfile/apps/CTaskDefinitionRewrite.h"

#include "foundation/core/OwnedHandles.h"

#include <cwctype>
#include <vector>

namespace {

// Written in capitals because they are searched in upper-cased lines; a tag in any letter case
// matches, one with attributes does not.
const wchar_t kUriOpen[] = L"<URI>";
const wchar_t kUriClose[] = L"</URI>";
const wchar_t kArgumentsOpen[] = L"<ARGUMENTS>";
const wchar_t kArgumentsClose[] = L"</ARGUMENTS>";
// A definition larger than this is no task definition.
constexpr DWORD TASK_DEFINITION_MAX_BYTES = 4 * 1024 * 1024;

// Changes character by character and keeps the length, so a position found in the copy also holds
// in the original.
std::wstring Upper(std::wstring ws)
{
    for (wchar_t& c : ws)
        c = static_cast<wchar_t>(towupper(c));
    return ws;
}

// The text between the opening tag and the closing tag after it; FALSE when either is missing.
BOOL FindElement(const std::wstring& wsLine, const std::wstring& wsUpper, const wchar_t* pszOpen,
                 const wchar_t* pszClose, std::wstring& wsValue)
{
    const size_t nOpen = wsUpper.find(pszOpen);
    if (nOpen == std::wstring::npos)
        return FALSE;
    // For <URI>\A</URI> the value starts at 5 and the closing tag at 7, which gives "\A". It is
    // cut from wsLine, not from the upper-case copy, to keep its spelling.
    const size_t nStart = nOpen + wcslen(pszOpen);
    const size_t nClose = wsUpper.find(pszClose, nStart);
    if (nClose == std::wstring::npos)
        return FALSE;
    wsValue = wsLine.substr(nStart, nClose - nStart);
    return TRUE;
}

CString Narrow(const std::wstring& ws)
{
    // The first call only measures. The length is passed explicitly, so no closing zero is
    // counted; an empty text gives 0 and ends as an empty string.
    int nBytes = WideCharToMultiByte(CP_ACP, 0, ws.c_str(), static_cast<int>(ws.size()), NULL, 0, NULL, NULL);
    std::string s(nBytes > 0 ? nBytes : 0, '\0');
    if (nBytes > 0)
        WideCharToMultiByte(CP_ACP, 0, ws.c_str(), static_cast<int>(ws.size()), &s[0], nBytes, NULL, NULL);
    return CString(s.c_str());
}

} // namespace

// Cuts the first delay option together with the value attached to it, up to the next blank or the
// end of the text. The blanks on both sides stay. Text without the option comes back unchanged.
std::wstring CTaskDefinitionRewrite::RemoveDelay(const std::wstring& wsArguments)
{
    const size_t nDelay = Upper(wsArguments).find(TASK_DELAY_OPTION);
    if (nDelay == std::wstring::npos)
        return wsArguments;
    const size_t nBlank = wsArguments.find(L' ', nDelay + wcslen(TASK_DELAY_OPTION));
    std::wstring wsShort = wsArguments;
    wsShort.erase(nDelay, nBlank == std::wstring::npos ? std::wstring::npos : nBlank - nDelay);
    return wsShort;
}

// Works line by line, so an element counts only when both its tags stand on one line. TRUE means
// that an arguments element was found, not that a delay was removed. With several URI elements the
// last one wins.
BOOL CTaskDefinitionRewrite::RewriteText(const std::wstring& wsIn, std::wstring& wsOut, CString& csURI)
{
    BOOL bArgumentsFound = FALSE;
    wsOut.clear();
    for (size_t nPos = 0; nPos < wsIn.size();) {
        size_t nEnd = wsIn.find(L'\n', nPos);
        // The line break belongs to its line, so the output keeps the original line ends; a last
        // line without one runs to the end of the text.
        nEnd = nEnd == std::wstring::npos ? wsIn.size() : nEnd + 1;
        std::wstring wsLine = wsIn.substr(nPos, nEnd - nPos);
        nPos = nEnd;
        const std::wstring wsUpper = Upper(wsLine);
        std::wstring wsValue;
        if (FindElement(wsLine, wsUpper, kUriOpen, kUriClose, wsValue))
            csURI = Narrow(wsValue);
        if (FindElement(wsLine, wsUpper, kArgumentsOpen, kArgumentsClose, wsValue)) {
            bArgumentsFound = TRUE;
            const std::wstring wsShort = RemoveDelay(wsValue);
            if (wsShort != wsValue && !wsValue.empty()) {
                // Goes on behind the inserted text, so that is not searched again and the loop
                // ends. The check for an empty value above matters too, as an empty text is found
                // at every position.
                for (size_t n = wsLine.find(wsValue); n != std::wstring::npos;
                     n = wsLine.find(wsValue, n + wsShort.size())) {
                    wsLine.replace(n, wsValue.size(), wsShort);
                }
            }
        }
        wsOut += wsLine;
    }
    return bArgumentsFound;
}

BOOL CTaskDefinitionRewrite::ReadDefinition(LPCSTR pszOriginal, std::wstring& wsText)
{
    CKernelHandle hFile(CreateFileA(pszOriginal, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hFile.IsValid())
        return FALSE;
    const DWORD dwSize = GetFileSize(hFile.Get(), NULL);
    // Checked before the buffer is made, so the file's size cannot demand more memory than the
    // limit.
    if (dwSize == INVALID_FILE_SIZE || dwSize > TASK_DEFINITION_MAX_BYTES)
        return FALSE;
    std::vector<BYTE> bytes(dwSize);
    DWORD dwRead = 0;
    if (dwSize != 0 && (!ReadFile(hFile.Get(), bytes.data(), dwSize, &dwRead, NULL) || dwRead != dwSize))
        return FALSE;
    if (dwSize >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        const int nChars = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(&bytes[3]), dwSize - 3, NULL, 0);
        wsText.assign(nChars > 0 ? nChars : 0, L'\0');
        if (nChars > 0)
            MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(&bytes[3]), dwSize - 3, &wsText[0], nChars);
        return TRUE;
    }
    // UTF-16 little-endian, the form the task tools write and read.
    size_t nSkip = dwSize >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    // Text without either mark is read as UTF-16 too. The division drops an odd last byte: 13
    // bytes with the mark leave 11, which make 5 characters.
    wsText.assign(reinterpret_cast<const wchar_t*>(bytes.data() + nSkip), (dwSize - nSkip) / sizeof(wchar_t));
    return TRUE;
}

// Writes at the current position of hNewFile and leaves it open for the caller to close. FALSE
// covers an unreadable original, a missing arguments element and a short write, so the new file
// may then be empty or incomplete.
BOOL CTaskDefinitionRewrite::RewriteFile(LPCSTR pszOriginal, HANDLE hNewFile, CString& csURI)
{
    std::wstring wsIn;
    if (!ReadDefinition(pszOriginal, wsIn))
        return FALSE;
    std::wstring wsOut;
    if (!RewriteText(wsIn, wsOut, csURI))
        return FALSE;
    // Stored as the bytes FF FE, the mark ReadDefinition skips. The copy is UTF-16 even when the
    // original was UTF-8.
    const wchar_t wcMark = 0xFEFF;
    DWORD dwWritten = 0;
    const DWORD dwBytes = static_cast<DWORD>(wsOut.size() * sizeof(wchar_t));
    if (!WriteFile(hNewFile, &wcMark, sizeof wcMark, &dwWritten, NULL) || dwWritten != sizeof wcMark)
        return FALSE;
    return WriteFile(hNewFile, wsOut.data(), dwBytes, &dwWritten, NULL) && dwWritten == dwBytes;
}
