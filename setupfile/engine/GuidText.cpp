// The GUID text test.
#include "setupfile/engine/GuidText.h"

#include <cctype>
#include <cstring>

// Compares the text with a fixed pattern, character by character, after its length has matched;
// NULL gives FALSE.
BOOL IsGuidText(LPCSTR pszText, BOOL bBraced)
{
    static const char kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // Without braces the pattern starts behind "{", and the length of 36 ends the loop before "}".
    const char* pszPattern = bBraced ? kPattern : kPattern + 1;
    const size_t nLength = bBraced ? GUID_BRACED_LENGTH : GUID_TEXT_LENGTH;
    if (pszText == NULL || strlen(pszText) != nLength) {
        return FALSE;
    }
    for (size_t i = 0; i < nLength; ++i) {
        // isxdigit is undefined for negative values, hence the cast for characters above 0x7F.
        const BOOL bHex = isxdigit(static_cast<unsigned char>(pszText[i])) != 0;
        if (pszPattern[i] == 'X' ? !bHex : pszText[i] != pszPattern[i]) {
            return FALSE;
        }
    }
    return TRUE;
}
