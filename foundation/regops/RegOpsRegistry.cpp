// The registry lists of a pass: values and keys to delete, each named with its root ("HKCU\...")
// or below HKEY_LOCAL_MACHINE when no root is named.
#include "foundation/regops/CRegOps.h"

#include "foundation/log/LogScope.h"
#include "foundation/regops/RegOpsEntries.h"
#include "foundation/registry/CRegistryKey.h"

#include <cstring>

namespace {

// Deletes the registry values and keys that a pass's lists name, as far as an entry's flags share
// a bit with the current mode. Values and keys run alike: the overload without arguments names two
// lists in a fixed order, and the other overload walks one list and builds a key path from each
// entry. SplitRegistryRoot then turns that path into a root handle and a subkey by way of this
// table. A deletion is tried only when the subkey is not empty and is present; otherwise the entry
// is skipped and the next one follows.
const struct {
    LPCSTR pszName;
    HKEY hRoot;
} REGOPS_ROOTS[] = {
    {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER},   {"HKU", HKEY_USERS},
    {"HKCC", HKEY_CURRENT_CONFIG}, {"HKLM", HKEY_LOCAL_MACHINE},
};

} // namespace

// Cuts the text at its first backslash and compares the part before it, case included, with the
// table. "HKCU\Software\X" gives HKEY_CURRENT_USER and "Software\X". "HKCU" alone gives an empty
// rest, which the callers have to refuse. "Software\X" matches no root and comes back whole under
// HKEY_LOCAL_MACHINE.
HKEY SplitRegistryRoot(LPCSTR pszText, CString& csRest)
{
    CString csText = RegOpsText(pszText);
    int nSlash = csText.Find('\\');
    CString csFirst = nSlash >= 0 ? csText.Left(nSlash) : csText;
    for (const auto& root : REGOPS_ROOTS) {
        if (strcmp(csFirst, root.pszName) == 0) {
            csRest = nSlash >= 0 ? csText.Mid(nSlash + 1) : CString();
            return root.hRoot;
        }
    }
    csRest = csText;
    return HKEY_LOCAL_MACHINE;
}

void CRegOps::DeleteRegistryValues()
{
    LOG_SCOPE("CRegOps::DeleteRegistryValues");
    DeleteRegistryValues(REGOPS_KEY_IDELETE_REG_VALUES, REGOPS_DEFAULT_IDELETE_REG);
    DeleteRegistryValues(REGOPS_KEY_REG_VALUES, REGOPS_DEFAULT_REG);
}

void CRegOps::DeleteRegistryValues(LPCSTR pszRegKeyName, DWORD dwDefaultCase)
{
    LOG_SCOPE("CRegOps::DeleteRegistryValues : pszRegKeyName = %s", RegOpsText(pszRegKeyName));
    _log.Detail("pszRegKeyName=%s , dwDefaultCase=%X", RegOpsText(pszRegKeyName), static_cast<unsigned>(dwDefaultCase));
    ForEachRegOpsEntry(ListKey(pszRegKeyName), m_samListView, dwDefaultCase, [&](const REGOPS_ENTRY& entry) {
        _log.Detail("ksRegValueName=%s, ksRegValueData=%s", entry.pszName, entry.pszData);
        CString csKey;
        CString csValueName;
        if (entry.bFlagsForm) {
            _log.Detail("(m_pRegOpsInfo->dwMode)=%X, dwFlags=%X", static_cast<unsigned>(Mode()),
                        static_cast<unsigned>(entry.dwFlags));
            // A return inside this lambda ends the entry at hand, not the walk over the list.
            if (!(entry.dwFlags & Mode()))
                return;
            // The name holds key and value: the value is what follows the last backslash.
            CString csName = entry.pszName;
            // "HKCU\Software\X\Ver" splits into the key "HKCU\Software\X" and the value "Ver".
            // Without a backslash there is no key to look in, so the entry is passed over.
            int nLast = csName.ReverseFind('\\');
            if (nLast < 0)
                return;
            csKey = csName.Left(nLast);
            csValueName = csName.Mid(nLast + 1);
        } else {
            if (!(entry.dwFlags & Mode()))
                return;
            // In this form the entry's data is the name of the value to delete, not its content.
            csKey = entry.pszName;
            csValueName = entry.pszData;
        }
        // Upper-cased first: here the root names match in any case.
        csKey.MakeUpper();
        // Only the key was upper-cased, which is harmless because Windows ignores case in key
        // names; csValueName keeps its spelling.
        CString csSubKey;
        HKEY hRoot = SplitRegistryRoot(csKey, csSubKey);
        _log.Detail("ksValueName=%s, ksValueData=%s", csSubKey.GetString(), csValueName.GetString());
        // The deletion uses the same registry view as the walk over the list, so a list and the
        // keys it names belong to one view.
        CRegistryKey registry(hRoot, m_samListView);
        // A value of the root key itself is never a package's to delete.
        if (csSubKey.IsEmpty() || !registry.IsKeyPresent(csSubKey))
            return;
        if (registry.DeleteValue(csSubKey, csValueName))
            _log.Detail("SUCCESS: ksValueName = %s : ksValueData = %s", csSubKey.GetString(), entry.pszData);
        else
            _log.Failure("FAILURE: ksValueName = %s : ksValueData = %s", csSubKey.GetString(), entry.pszData);
    });
}

void CRegOps::DeleteRegistryKeys()
{
    LOG_SCOPE("CRegOps::DeleteRegistryKeys");
    DeleteRegistryKeys(REGOPS_KEY_IDELETE_REG_KEYS, REGOPS_DEFAULT_IDELETE_REG);
    DeleteRegistryKeys(REGOPS_KEY_REG_KEYS, REGOPS_DEFAULT_REG);
}

void CRegOps::DeleteRegistryKeys(LPCSTR pszRegKeyName, DWORD dwDefaultCase)
{
    LOG_SCOPE("CRegOps::DeleteRegistryKeys : pszRegKeyName = %s", RegOpsText(pszRegKeyName));
    _log.Detail("pszRegKeyName=%s , dwDefaultCase=%X", RegOpsText(pszRegKeyName), static_cast<unsigned>(dwDefaultCase));
    ForEachRegOpsEntry(ListKey(pszRegKeyName), m_samListView, dwDefaultCase, [&](const REGOPS_ENTRY& entry) {
        _log.Detail("ksRegValueName=%s, ksRegValueData=%s", entry.pszName, entry.pszData);
        if (entry.bFlagsForm)
            _log.Detail("dwFlags=%X", static_cast<unsigned>(entry.dwFlags));
        if (!(entry.dwFlags & Mode()))
            return;
        CString csKey = entry.pszName;
        // Here name and data together make the path: "HKLM\Software\X" with the data "Y" becomes
        // "HKLM\Software\X\Y". The name "HKCU" with empty data becomes "HKCU\", whose rest is
        // empty and is refused below.
        if (!entry.bFlagsForm)
            csKey += CString("\\") + entry.pszData;
        // Not upper-cased: here only upper-case root names count.
        CString csSubKey;
        HKEY hRoot = SplitRegistryRoot(csKey, csSubKey);
        _log.Detail("ksValueName=%s", csSubKey.GetString());
        CRegistryKey registry(hRoot, m_samListView);
        // An empty key would name the root itself: never deleted.
        if (csSubKey.IsEmpty() || !registry.IsKeyPresent(csSubKey))
            return;
        if (registry.DeleteKeyTree(csSubKey, TRUE, FALSE, TRUE))
            _log.Detail("SUCCESS: ksValueName = %s", csSubKey.GetString());
        else
            _log.Failure("FAILURE: ksValueName = %s", csSubKey.GetString());
    });
}
