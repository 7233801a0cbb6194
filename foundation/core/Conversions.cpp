// Number and version texts turned into numbers.
#include "foundation/core/Conversions.h"

#include "foundation/log/LogScope.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Hexadecimal texts longer than this are cut; a DWORD never needs more than a few characters.
const size_t kMaxHexTextChars = 255;
// Version parts after the fourth are ignored.
const ULONGLONG kVersionPartWeights[] = {1000000000ULL, 1000000ULL, 1000ULL, 1ULL};

std::string Trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return text.substr(first, last - first);
}

std::vector<std::string> SplitAt(const std::string& text, char chSeparator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(chSeparator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The value of the digits a text starts with; 0 when it starts with anything else.
ULONGLONG LeadingDecimal(const std::string& text)
{
    ULONGLONG ullValue = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            break;
        }
        ullValue = ullValue * 10 + static_cast<ULONGLONG>(ch - '0');
    }
    return ullValue;
}

} // namespace

BYTE HexCharToNum(char chHex)
{
    if (chHex >= '0' && chHex <= '9') {
        return static_cast<BYTE>(chHex - '0');
    }
    if (chHex >= 'a' && chHex <= 'f') {
        return static_cast<BYTE>(chHex - 'a' + 10);
    }
    if (chHex >= 'A' && chHex <= 'F') {
        return static_cast<BYTE>(chHex - 'A' + 10);
    }
    return 0;
}

DWORD IntPower(BYTE bBase, BYTE bExponent)
{
    DWORD dwResult = 1;
    for (BYTE i = 0; i < bExponent; ++i) {
        dwResult *= bBase;
    }
    return dwResult;
}

DWORD ConvertHexStrToDecNum(LPCSTR pszHexDword)
{
    LOG_SCOPE("ConvertHexStrToDecNum : pszHexDword = %s", pszHexDword != NULL ? pszHexDword : "");
    DWORD ucRetVal = 0;
    if (pszHexDword != NULL) {
        size_t cchText = strnlen(pszHexDword, kMaxHexTextChars);
        size_t first = 0;
        std::string text(pszHexDword, cchText);
        if (text.find("0x") != std::string::npos || text.find("0X") != std::string::npos) {
            first = 2;
        }
        for (size_t i = first; i < cchText; ++i) {
            // Unsigned arithmetic: the sum wraps at 32 bits as the number it stands for would.
            ucRetVal += HexCharToNum(text[i]) * IntPower(16, static_cast<BYTE>(cchText - 1 - i));
        }
    }
    _log.Exit("ConvertHexStrToDecNum : ucRetVal = %d", static_cast<int>(ucRetVal));
    return ucRetVal;
}

DWORD ConvertStrToNum(LPCSTR pszText)
{
    if (pszText == NULL) {
        return 0;
    }
    std::string text(pszText);
    for (char& ch : text) {
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
    text = Trimmed(text);

    if (text.find("0X") != std::string::npos) {
        return ConvertHexStrToDecNum(text.c_str());
    }
    if (text.find(',') != std::string::npos) {
        // Byte lists are written lowest byte first: "01,02" is 0x0201. Blanks around a byte
        // are not digits and would shift the ones after them.
        std::vector<std::string> parts = SplitAt(text, ',');
        std::string hex = "0x";
        for (size_t i = parts.size(); i > 0; --i) {
            hex += Trimmed(parts[i - 1]);
        }
        return ConvertHexStrToDecNum(hex.c_str());
    }
    return static_cast<DWORD>(atol(text.c_str()));
}

ULONGLONG ConvertVersionStrToNum(LPCSTR pszVersion)
{
    if (pszVersion == NULL) {
        return 0;
    }
    std::vector<std::string> parts = SplitAt(std::string(pszVersion) + ".", '.');
    ULONGLONG ullVersion = 0;
    for (size_t i = 0; i < parts.size() && i < ARRAYSIZE(kVersionPartWeights); ++i) {
        ullVersion += LeadingDecimal(Trimmed(parts[i])) * kVersionPartWeights[i];
    }
    return ullVersion;
}
