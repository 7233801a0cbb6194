// Key-path text rules that both halves of CRegistryKey share (CRegistryKey.cpp, CRegistryKeyTrees.cpp).
#pragma once

#include "foundation/registry/CRegistryKey.h"

#include <string.h>

namespace regkeypath {

inline BOOL IsEmptyText(LPCSTR psz) { return psz == NULL || *psz == '\0'; }

inline BOOL SameText(LPCSTR psz1, LPCSTR psz2) { return _stricmp(psz1, psz2) == 0; }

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
