// Text helpers of the INF reader.
#include "device/inf/InfText.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace inftext {

std::string Upper(LPCSTR pszText)
{
    // NULL is read as an empty text, so ContainsNoCase takes NULL for either argument, and an
    // empty part is found in every text.
    std::string s(pszText != NULL ? pszText : "");
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void CopyBounded(LPSTR pszOut, LPCSTR pszText, DWORD dwSize)
{
    if (dwSize == 0) {
        return;
    }
    size_t n = strnlen(pszText, dwSize - 1);
    // The length stops at dwSize - 1, which keeps the last byte for the terminator. memmove allows
    // the text to lie inside the output buffer.
    memmove(pszOut, pszText, n);
    pszOut[n] = '\0';
}

bool ContainsNoCase(LPCSTR pszText, LPCSTR pszPart)
{
    return Upper(pszText).find(Upper(pszPart)) != std::string::npos;
}

bool ParseDecimal(const std::string& text, DWORD* pdwValue)
{
    std::string digits = Trim(text);
    // Ten digits cannot overflow the 64-bit conversion, so one comparison settles the range:
    // 4294967295 passes, 4294967296 is refused. A refusal leaves *pdwValue as it was.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long value = strtoull(digits.c_str(), NULL, 10);
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    *pdwValue = static_cast<DWORD>(value);
    return true;
}

} // namespace inftext
