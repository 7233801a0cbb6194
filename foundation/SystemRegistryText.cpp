// Reading the texts that Windows keeps about itself under HKEY_LOCAL_MACHINE.
#include "foundation/SystemRegistryText.h"

#include "foundation/OSVersion.h"

namespace {

// Owns one open key for the duration of a read.
class CSystemKeyHandle {
public:
    CSystemKeyHandle() : m_hKey(NULL) {}
    ~CSystemKeyHandle()
    {
        if (m_hKey != NULL) {
            RegCloseKey(m_hKey);
        }
    }
    CSystemKeyHandle(const CSystemKeyHandle&) = delete;
    CSystemKeyHandle& operator=(const CSystemKeyHandle&) = delete;

    BOOL OpenForRead(HKEY hRoot, LPCSTR pszSubKey, REGSAM samView)
    {
        return RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_QUERY_VALUE | samView, &m_hKey) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey;
};

} // namespace

BOOL ReadSystemRegistryText(LPCSTR pszSubKey, LPCSTR pszName, LPSTR pszText, DWORD cchText)
{
    if (pszText == NULL || cchText == 0) {
        return FALSE;
    }
    pszText[0] = '\0';

    // Windows 2000 and 32-bit Windows know no registry views; the flag is only given where one exists.
    REGSAM samView = IsOS64Bit() ? KEY_WOW64_64KEY : 0;
    CSystemKeyHandle key;
    if (!key.OpenForRead(HKEY_LOCAL_MACHINE, pszSubKey, samView)) {
        return FALSE;
    }

    // One byte stays free for the terminator: strings are not always stored with one.
    DWORD dwType = REG_NONE;
    DWORD cbData = cchText - 1;
    LONG lResult = RegQueryValueExA(key.Get(), pszName, NULL, &dwType,
                                    reinterpret_cast<BYTE*>(pszText), &cbData);
    if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || cbData > cchText - 1) {
        pszText[0] = '\0';
        return FALSE;
    }
    pszText[cbData] = '\0';
    return TRUE;
}
