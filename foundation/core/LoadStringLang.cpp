// User-interface texts by string id in a chosen language.
#include "foundation/core/LoadStringLang.h"

#include <string.h>

namespace {

// A string table resource holds 16 strings; string id n lives in block n / 16 + 1 at n % 16.
const UINT kStringsPerBlock = 16;

} // namespace

int LoadStringLang(HMODULE hModule, UINT uID, WORD wLangID, LPWSTR pszBuffer, int cchBuffer)
{
    if (pszBuffer == NULL || cchBuffer <= 0) {
        return 0;
    }
    if (cchBuffer > LOAD_STRING_LANG_MAX_CHARS) {
        cchBuffer = LOAD_STRING_LANG_MAX_CHARS;
    }
    pszBuffer[0] = L'\0';
    if (wLangID == 0) {
        return LoadStringW(hModule, uID, pszBuffer, cchBuffer);
    }

    HRSRC hBlock = FindResourceExA(hModule, RT_STRING,
                                   MAKEINTRESOURCEA(uID / kStringsPerBlock + 1), wLangID);
    if (hBlock == NULL) {
        return 0;
    }
    HGLOBAL hData = LoadResource(hModule, hBlock);
    const WCHAR* pBlock = hData != NULL ? static_cast<const WCHAR*>(LockResource(hData)) : NULL;
    DWORD cbBlock = SizeofResource(hModule, hBlock);
    if (pBlock == NULL) {
        return 0;
    }

    // Each entry is a length followed by that many characters, without terminator. The walk
    // stays inside the resource even when a length in it is wrong.
    const WCHAR* pEnd = pBlock + cbBlock / sizeof(WCHAR);
    const WCHAR* pEntry = pBlock;
    for (UINT i = 0; i < uID % kStringsPerBlock; ++i) {
        if (pEntry >= pEnd || static_cast<size_t>(pEnd - pEntry - 1) < *pEntry) {
            return 0;
        }
        pEntry += 1 + *pEntry;
    }
    if (pEntry >= pEnd) {
        return 0;
    }
    size_t cchString = *pEntry;
    if (cchString == 0 || static_cast<size_t>(pEnd - pEntry - 1) < cchString) {
        return 0;
    }
    if (cchString > static_cast<size_t>(cchBuffer - 1)) {
        cchString = static_cast<size_t>(cchBuffer - 1);
    }
    memcpy(pszBuffer, pEntry + 1, cchString * sizeof(WCHAR));
    pszBuffer[cchString] = L'\0';
    return static_cast<int>(cchString);
}
