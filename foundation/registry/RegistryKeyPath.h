// Key-path text rules that both halves of CRegistryKey share (CRegistryKey.cpp, CRegistryKeyTrees.cpp).
#pragma once

#include "foundation/registry/CRegistryKey.h"

#include <string.h>

namespace regkeypath {

inline BOOL IsEmptyText(LPCSTR psz) { return psz == NULL || *psz == '\0'; }

inline BOOL SameText(LPCSTR psz1, LPCSTR psz2) { return _stricmp(psz1, psz2) == 0; }

// TRUE when the path (leading and trailing backslashes aside, without regard to case) names one of
// the keys all programs share (REGKEY_RUN_KEY, REGKEY_RUNONCE_KEY, REGKEY_UNINSTALL_KEY) or a key
// above one of them, also in the 32-bit tree's spelling ("SOFTWARE\WOW6432NODE\..."). An
// emptied key of one product may go; these hold every product's entries and are never removed.
inline BOOL IsSharedSystemKey(LPCSTR pszPath)
{
    if (pszPath == NULL)
        return FALSE;
    while (*pszPath == '\\')
        ++pszPath;
    size_t nLength = strlen(pszPath);
    while (nLength > 0 && pszPath[nLength - 1] == '\\')
        --nLength;
    if (nLength == 0)
        return FALSE;
    // In the 32-bit tree's spelling, what follows "SOFTWARE\WOW6432NODE" is compared with what
    // follows the shared key's "SOFTWARE".
    static const char kWow64Tree[] = "SOFTWARE\\WOW6432NODE";
    const size_t nWow64 = sizeof kWow64Tree - 1;
    size_t nSharedFrom = 0;
    if (nLength >= nWow64 && _strnicmp(pszPath, kWow64Tree, nWow64) == 0 &&
        (nLength == nWow64 || pszPath[nWow64] == '\\')) {
        nSharedFrom = sizeof "SOFTWARE" - 1;
        pszPath += nWow64;
        nLength -= nWow64;
    }
    for (LPCSTR pszShared : {REGKEY_RUN_KEY, REGKEY_RUNONCE_KEY, REGKEY_UNINSTALL_KEY}) {
        pszShared += nSharedFrom;
        if (_strnicmp(pszShared, pszPath, nLength) == 0 && (pszShared[nLength] == '\0' || pszShared[nLength] == '\\'))
            return TRUE;
    }
    return FALSE;
}

// parent + "\" + name into a path buffer of REGKEY_MAX_PATH + 1; FALSE when it does not fit.
inline BOOL JoinKeyPath(LPCSTR pszParent, LPCSTR pszName, char* pszPath)
{
    size_t nParent = strlen(pszParent);
    size_t nName = strlen(pszName);
    if (nParent + 1 + nName > REGKEY_MAX_PATH)
        return FALSE;
    memcpy(pszPath, pszParent, nParent);
    pszPath[nParent] = '\\';
    memcpy(pszPath + nParent + 1, pszName, nName + 1);
    return TRUE;
}

} // namespace regkeypath
