// The guards in front of every deletion of a key tree that a path from outside names.
#include "foundation/registry/SoftwareKeyGuards.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <vector>

namespace {

#define SOFTWARE_ROOT_KEY "SOFTWARE"

// Trees below SOFTWARE that belong to the system and to every program.
const char* const g_apszSystemTrees[] = {"Microsoft", "Classes", "Policies", "Clients", "Wow6432Node"};
// The maker's shared roots: what lies below them belongs to one product, they themselves to all.
const char* const g_apszMakerRoots[] = {"Telvoric", "YOR"};

// The parts of the path; FALSE for an empty or over-long path or one with an empty part.
BOOL SplitKeyPath(LPCSTR pszPath, std::vector<CString>& parts)
{
    if (pszPath == NULL || *pszPath == '\0' || strlen(pszPath) > REGKEY_MAX_PATH)
        return FALSE;
    CString csPath(pszPath);
    if (csPath[csPath.GetLength() - 1] == '\\')
        csPath = csPath.Left(csPath.GetLength() - 1);
    int nStart = 0;
    for (;;) {
        const int nEnd = csPath.Find('\\', nStart);
        const CString csPart = nEnd < 0 ? csPath.Mid(nStart) : csPath.Mid(nStart, nEnd - nStart);
        if (csPart.IsEmpty())
            return FALSE;
        parts.push_back(csPart);
        if (nEnd < 0)
            return TRUE;
        nStart = nEnd + 1;
    }
}

BOOL IsOneOf(const CString& csName, const char* const* ppszNames, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        if (csName.CompareNoCase(ppszNames[i]) == 0)
            return TRUE;
    }
    return FALSE;
}

} // namespace

BOOL IsDeletableSoftwareKey(LPCSTR pszPath)
{
    std::vector<CString> parts;
    if (!SplitKeyPath(pszPath, parts) || parts.size() < 2 || parts[0].CompareNoCase(SOFTWARE_ROOT_KEY) != 0)
        return FALSE;
    if (IsOneOf(parts[1], g_apszSystemTrees, sizeof(g_apszSystemTrees) / sizeof(g_apszSystemTrees[0])))
        return FALSE;
    if (parts.size() == 2 && IsOneOf(parts[1], g_apszMakerRoots, sizeof(g_apszMakerRoots) / sizeof(g_apszMakerRoots[0])))
        return FALSE;
    return TRUE;
}

BOOL IsDeletableParmsRegKey(LPCSTR pszPath)
{
    std::vector<CString> parts;
    if (!IsDeletableSoftwareKey(pszPath) || !SplitKeyPath(pszPath, parts) || parts.size() != 2)
        return FALSE;
    return parts[1].GetLength() <= PARMS_KEY_PRODUCT_CODE_MAX && IsProdCodeName(parts[1]) ? TRUE : FALSE;
}
