// The driver-version record's text form and the reading of a version text.
#include "foundation/setup/DeviceRecords.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// A part of 1 to 10 digits with blanks or tabs around it, not above 0xFFFFFFFF.
bool ParsePart(const std::string& part, DWORD* pdwValue)
{
    size_t first = part.find_first_not_of(" \t");
    size_t last = part.find_last_not_of(" \t");
    // An empty or blank part is an error, so "1..2" fails, as does an empty or NULL version text.
    if (first == std::string::npos) {
        return false;
    }
    std::string digits = part.substr(first, last - first + 1);
    // Ten digits hold any 32-bit number and cannot overflow the 64-bit conversion; 4294967296
    // passes here and is refused by the range test below. Signs are refused too.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long value = strtoull(digits.c_str(), NULL, 10);
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    *pdwValue = static_cast<DWORD>(value);
    return true;
}

} // namespace

// The returned pointer is the record's own buffer: it lives as long as the record and the next
// call rewrites it.
LPCSTR _DRIVER_VERSION::VersionToString()
{
    snprintf(szVersion, sizeof szVersion, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(dwVersion[0]),
             static_cast<unsigned long>(dwVersion[1]), static_cast<unsigned long>(dwVersion[2]),
             static_cast<unsigned long>(dwVersion[3]));
    return szVersion;
}

BOOL ParseDriverVersion(LPCSTR pszText, DWORD adwVersion[4])
{
    // Parsing works on a copy, so a bad later part leaves the caller's numbers alone and parts not
    // given keep theirs.
    DWORD adwParsed[4] = {adwVersion[0], adwVersion[1], adwVersion[2], adwVersion[3]};
    // The added dot closes the last part: "6.1" becomes "6.1.", giving 6 and 1 before the search
    // finds no more dots.
    std::string text = std::string(pszText != NULL ? pszText : "") + ".";
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', pos);
        if (dot == std::string::npos) {
            break;
        }
        if (!ParsePart(text.substr(pos, dot - pos), &adwParsed[i])) {
            return FALSE;
        }
        pos = dot + 1;
    }
    for (int i = 0; i < 4; ++i) {
        adwVersion[i] = adwParsed[i];
    }
    return TRUE;
}

int CompareDriverVersions(const DWORD adwFirst[4], const DWORD adwSecond[4])
{
    for (int i = 0; i < 4; ++i) {
        if (adwFirst[i] != adwSecond[i])
            return adwFirst[i] < adwSecond[i] ? -1 : 1;
    }
    return 0;
}

DWORD DriverVersionLogNumber(const DWORD adwVersion[4])
{
    return adwVersion[0] * 100000000u + adwVersion[1] * 100000u + adwVersion[2] * 100u + adwVersion[3];
}
