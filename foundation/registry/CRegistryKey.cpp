// Registry access for the whole program, first half: the object's root and base key, values through
// the base-key rule, enumerations into the K lists, and the multi-string splitter. Key trees, moves
// and access lists are in CRegistryKeyTrees.cpp.
#include "foundation/registry/CRegistryKey.h"

#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/RegistryKeyPath.h"

#include <string.h>
#include <string>
#include <vector>

using namespace regkeypath;

namespace {

// Only the letters a to z, as the program's lists compare names.
void UpperCaseAscii(char* psz)
{
    // Works in place and never changes the length; bytes outside a to z, such as accented letters
    // of the ANSI code page, stay as they are.
    for (; *psz != '\0'; ++psz)
        if (*psz >= 'a' && *psz <= 'z')
            *psz = static_cast<char>(*psz - 'a' + 'A');
}

} // namespace

CRegistryKey::CRegistryKey(HKEY hRoot, DWORD dwExtraAccess)
    : m_hRoot(hRoot), m_dwExtraAccess(dwExtraAccess)
{
    strcpy(m_szBaseKey, REGKEY_NO_BASE);
}

CRegistryKey::CRegistryKey(LPCSTR pszRootName, LPCSTR pszSubKey, DWORD dwExtraAccess, BOOL bCreate)
    : m_hRoot(HKEY_LOCAL_MACHINE), m_dwExtraAccess(dwExtraAccess)
{
    // The base holds valid text before SetBaseKey runs, and the access bits are already set,
    // because CreateKey opens keys with them when bCreate is set.
    strcpy(m_szBaseKey, REGKEY_NO_BASE);
    HKEY hRoot = HKEY_LOCAL_MACHINE;
    // A NULL name, like an unlisted one, keeps HKEY_LOCAL_MACHINE.
    if (pszRootName != NULL) {
        if (SameText(pszRootName, "HKCR"))
            hRoot = HKEY_CLASSES_ROOT;
        else if (SameText(pszRootName, "HKCU"))
            hRoot = HKEY_CURRENT_USER;
        else if (SameText(pszRootName, "HKU"))
            hRoot = HKEY_USERS;
        else if (SameText(pszRootName, "HKCC"))
            hRoot = HKEY_CURRENT_CONFIG;
    }
    SetBaseKey(pszSubKey, hRoot, bCreate);
}

void CRegistryKey::SetBaseKey(LPCSTR pszPath, HKEY hRoot, BOOL bCreate)
{
    m_hRoot = hRoot;
    // The base has three states: the marker for no base, an empty text for a base that cannot be
    // used, and a real path. The longest accepted path, 499 characters, fills the 500-byte member
    // together with its zero.
    if (IsEmptyText(pszPath))
        strcpy(m_szBaseKey, REGKEY_NO_BASE);
    else if (strlen(pszPath) > REGKEY_MAX_PATH)
        m_szBaseKey[0] = '\0';   // a cut path would name another key: leave no usable base
    else
        strcpy(m_szBaseKey, pszPath);
    // Must follow the assignment of m_hRoot, since CreateKey works below that root. Its result is
    // not passed on, and it refuses empty and overlong paths by itself.
    if (bCreate)
        CreateKey(pszPath);
}

BOOL CRegistryKey::OpenBaseKey(HKEY hRoot, LPCSTR pszPath)
{
    // Root and base stay set even when the result is FALSE, so a caller may still create the key
    // and use the object.
    SetBaseKey(pszPath, hRoot, FALSE);
    return IsKeyPresent(pszPath);
}

// Also TRUE for the empty, unusable base, so callers have to test for that state separately.
BOOL CRegistryKey::HasBase() const { return !SameText(m_szBaseKey, REGKEY_NO_BASE); }

// The pointer refers to the member itself, so its text changes with the next SetBaseKey.
LPCSTR CRegistryKey::GetBaseForValues() const
{
    if (!HasBase() || m_szBaseKey[0] == '\0')
        return NULL;
    return m_szBaseKey;
}

BOOL CRegistryKey::GetValueKeyPath(LPCSTR pszSubKey, char* pszPath) const
{
    // Without this test an unusable base and an empty sub-key would compare equal below and yield
    // an empty path, which names the root itself.
    if (HasBase() && m_szBaseKey[0] == '\0')
        return FALSE;
    LPCSTR pszKey = pszSubKey == NULL ? "" : pszSubKey;
    // With base SOFTWARE\A, an empty or NULL sub-key gives SOFTWARE\A, software\a is taken alone
    // as the base itself, and B gives SOFTWARE\A\B. A sub-key that already begins with the base
    // but goes on is joined all the same, so pass only the part below the base.
    if (HasBase() && IsEmptyText(pszKey))
        pszKey = m_szBaseKey;
    if (!HasBase() || SameText(pszKey, m_szBaseKey)) {
        if (strlen(pszKey) > REGKEY_MAX_PATH)
            return FALSE;
        strcpy(pszPath, pszKey);
        return TRUE;
    }
    return JoinKeyPath(m_szBaseKey, pszKey, pszPath);
}

BOOL CRegistryKey::OpenKey(LPCSTR pszSubKey, REGSAM sam, CRegKeyHandle& key)
{
    if (pszSubKey == NULL || strlen(pszSubKey) > REGKEY_MAX_PATH)
        return FALSE;
    // The extra access goes into every open, so reads, writes and checks of one object meet in the
    // same registry view. Receive closes whatever the handle held before.
    return RegOpenKeyExA(m_hRoot, pszSubKey, 0, sam | m_dwExtraAccess, key.Receive()) == ERROR_SUCCESS;
}

BOOL CRegistryKey::OpenValueKey(LPCSTR pszSubKey, REGSAM sam, CRegKeyHandle& key, char* pszPath)
{
    char szPath[REGKEY_MAX_PATH + 1];
    if (pszPath == NULL)
        pszPath = szPath;
    // The path is built first and stays in the caller's buffer even when the key then cannot be
    // opened.
    return GetValueKeyPath(pszSubKey, pszPath) && OpenKey(pszPath, sam, key);
}

// FALSE also covers a key that exists but may not be opened for reading.
BOOL CRegistryKey::IsKeyPresent(LPCSTR pszSubKey)
{
    CRegKeyHandle key;
    return OpenKey(pszSubKey, KEY_READ, key);
}

BOOL CRegistryKey::IsKeyEmpty(LPCSTR pszSubKey)
{
    CRegKeyHandle key;
    if (!OpenKey(pszSubKey, KEY_READ, key))
        return FALSE;
    DWORD dwSubKeys = 0;
    DWORD dwValues = 0;
    if (RegQueryInfoKeyA(key.Get(), NULL, NULL, NULL, &dwSubKeys, NULL, NULL, &dwValues, NULL, NULL,
                         NULL, NULL) != ERROR_SUCCESS)
        return FALSE;
    // More than one value can never be just the default one, so only a single value needs its name
    // looked at below.
    if (dwSubKeys != 0 || dwValues > 1)
        return FALSE;
    if (dwValues == 0)
        return TRUE;
    char szName[REGKEY_MAX_ENUM_NAME + 1];
    DWORD dwNameLength = sizeof szName;
    // A name too long for the buffer fails here and the key counts as not empty, which keeps
    // DeleteValue and DeleteEmptyParentKeys from removing it.
    if (RegEnumValueA(key.Get(), 0, szName, &dwNameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
        return FALSE;
    return szName[0] == '\0' || SameText(szName, REGKEY_DEFAULT_VALUE_NAME);
}

BOOL CRegistryKey::IsValueNamePresent(LPCSTR pszSubKey, LPCSTR pszName)
{
    CRegKeyHandle key;
    if (!OpenKey(pszSubKey, KEY_READ, key))
        return FALSE;
    DWORD dwMaxName = 0;
    if (RegQueryInfoKeyA(key.Get(), NULL, NULL, NULL, NULL, NULL, NULL, NULL, &dwMaxName, NULL, NULL,
                         NULL) != ERROR_SUCCESS)
        return FALSE;
    // The reported maximum leaves out the terminating zero, hence one more.
    std::vector<char> name(dwMaxName + 1);
    // A NULL name looks for the key's unnamed value.
    LPCSTR pszWanted = pszName == NULL ? "" : pszName;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        // Each call overwrites the length with that of the name it found, so the full capacity is
        // set again on every pass.
        DWORD dwNameLength = static_cast<DWORD>(name.size());
        LONG lResult = RegEnumValueA(key.Get(), dwIndex, name.data(), &dwNameLength, NULL, NULL, NULL, NULL);
        if (lResult == ERROR_MORE_DATA)
            continue;   // longer than any name the key held when asked; cannot be the one
        if (lResult != ERROR_SUCCESS)
            return FALSE;
        if (SameText(name.data(), pszWanted))
            return TRUE;
    }
}

BOOL CRegistryKey::WriteString(LPCSTR pszSubKey, LPCSTR pszName, LPCSTR pszText, DWORD dwSize)
{
    if (pszText == NULL)
        return FALSE;
    // Never past the text's own terminating zero.
    DWORD dwMaxSize = static_cast<DWORD>(strlen(pszText)) + 1;
    // For "abc" the limit is 4: a dwSize of 3 passes the letters alone, 4 adds the zero, and 100
    // is cut to 4.
    return WriteValue(pszSubKey, pszName, pszText, REG_SZ, dwSize < dwMaxSize ? dwSize : dwMaxSize);
}

BOOL CRegistryKey::WriteValue(LPCSTR pszSubKey, LPCSTR pszName, const void* pData, DWORD dwType, DWORD dwSize)
{
    // NULL data with size 0 is allowed and writes an empty value.
    if (pData == NULL && dwSize != 0)
        return FALSE;
    CRegKeyHandle key;
    // The key is only opened, never created; writing to a missing key fails, so CreateKey or
    // SetBaseKey with bCreate has to come first.
    if (!OpenValueKey(pszSubKey, KEY_ALL_ACCESS, key))
        return FALSE;
    return RegSetValueExA(key.Get(), pszName, 0, dwType, static_cast<const BYTE*>(pData), dwSize) == ERROR_SUCCESS;
}

DWORD CRegistryKey::ReadValue(LPCSTR pszSubKey, LPCSTR pszName, void* pBuffer, DWORD* pdwSize)
{
    return ReadValueEx(pszSubKey, pszName, NULL, pBuffer, pdwSize);
}

DWORD CRegistryKey::ReadValueEx(LPCSTR pszSubKey, LPCSTR pszName, DWORD* pdwType, void* pBuffer, DWORD* pdwSize)
{
    // The size is required even for a mere size query. A result of 0 may also mean a value that
    // exists but holds no data.
    if (pdwSize == NULL)
        return 0;
    CRegKeyHandle key;
    if (!OpenValueKey(pszSubKey, KEY_READ, key))
        return 0;
    DWORD dwType = REG_NONE;
    if (pBuffer == NULL) {
        DWORD dwNeeded = 0;
        if (RegQueryValueExA(key.Get(), pszName, NULL, &dwType, NULL, &dwNeeded) != ERROR_SUCCESS)
            return 0;
        *pdwSize = dwNeeded;
        if (pdwType != NULL)
            *pdwType = dwType;
        return dwNeeded;
    }
    // Through a buffer of our own: a failed read leaves the caller's buffer as it was.
    std::vector<BYTE> data(*pdwSize + 1);
    // The capacity passed is the caller's, without the spare byte. That byte keeps the vector from
    // being empty at size 0, where data() may be NULL and the call would succeed as a size query.
    DWORD dwRead = *pdwSize;
    if (RegQueryValueExA(key.Get(), pszName, NULL, &dwType, data.data(), &dwRead) != ERROR_SUCCESS
        || dwRead > *pdwSize)
        return 0;
    memcpy(pBuffer, data.data(), dwRead);
    *pdwSize = dwRead;
    if (pdwType != NULL)
        *pdwType = dwType;
    return dwRead;
}

BOOL CRegistryKey::ReadBoundedString(LPCSTR pszSubKey, LPCSTR pszName, DWORD dwBufferSize, CString& csText)
{
    std::vector<char> buffer(dwBufferSize + 1, '\0');
    DWORD dwType = REG_NONE;
    DWORD dwSize = dwBufferSize;
    DWORD dwRead = ReadValueEx(pszSubKey, pszName, &dwType, buffer.data(), &dwSize);
    // A string stored with no bytes at all counts as missing here, whereas ReadStringText accepts
    // it as an empty text.
    if (dwRead == 0 || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return FALSE;
    // A text that fills the whole buffer without its terminator is longer than the buffer.
    const char* pszEnd = static_cast<const char*>(memchr(buffer.data(), '\0', dwRead));
    if (pszEnd == NULL && dwRead >= dwBufferSize)
        return FALSE;
    // With a buffer of 4, the bytes "abc" and a zero give length 3 from the zero's position; three
    // bytes without a zero give 3 from dwRead; "abcd" was refused above.
    csText = CString(buffer.data(), pszEnd != NULL ? static_cast<int>(pszEnd - buffer.data()) : static_cast<int>(dwRead));
    return TRUE;
}

BOOL CRegistryKey::ReadDword(LPCSTR pszSubKey, LPCSTR pszName, DWORD& dwValue)
{
    DWORD dwType = REG_NONE;
    DWORD dwData = 0;
    DWORD dwSize = sizeof dwData;
    // A larger value does not fit the four bytes and reads as 0, a smaller one returns its own
    // size; both fail the comparison.
    if (ReadValueEx(pszSubKey, pszName, &dwType, &dwData, &dwSize) != sizeof dwData || dwType != REG_DWORD)
        return FALSE;
    dwValue = dwData;
    return TRUE;
}

BOOL CRegistryKey::DeleteValue(LPCSTR pszSubKey, LPCSTR pszName)
{
    char szPath[REGKEY_MAX_PATH + 1];
    {
        CRegKeyHandle key;
        // The resolved path is kept in szPath because IsKeyEmpty and DeleteKeyTree take paths from
        // the root and know nothing of the base. The block closes the handle before the key may be
        // deleted, as Windows removes a deleted key only once its last handle is closed.
        if (!OpenValueKey(pszSubKey, KEY_ALL_ACCESS, key, szPath) || RegDeleteValueA(key.Get(), pszName) != ERROR_SUCCESS)
            return FALSE;
    }
    // An empty path is the root, which is never a candidate for deletion. The outcome of the
    // clean-up does not alter the result, which speaks for the value alone.
    if (!IsEmptyText(szPath) && IsKeyEmpty(szPath) && !IsSharedSystemKey(szPath))
        DeleteKeyTree(szPath, TRUE, FALSE, TRUE);
    return TRUE;
}

BOOL CRegistryKey::DeleteValue(const CString& csName)
{
    LPCSTR pszBase = GetBaseForValues();
    // Passing the base as the sub-key is sound because GetValueKeyPath recognises it and does not
    // join it to itself.
    return pszBase != NULL && DeleteValue(pszBase, csName);
}

DWORD CRegistryKey::EnumSubKeys(LPCSTR pszSubKey, KStringList* pList)
{
    CRegKeyHandle key;
    if (pList == NULL || !OpenKey(pszSubKey, KEY_READ, key))
        return 0;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[REGKEY_MAX_ENUM_NAME + 1];
        DWORD dwNameLength = sizeof szName;
        if (RegEnumKeyExA(key.Get(), dwIndex, szName, &dwNameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        // Callers receive the names in capitals; registry lookups ignore case, so they still open
        // the same keys.
        UpperCaseAscii(szName);
        pList->Add(szName);   // a full list refuses it; the walk goes on
    }
    return pList->GetCount();
}

INT_PTR CRegistryKey::GetSubKeyList(LPCSTR pszSubKey, CStringList& csList)
{
    // The names pass through a KStringList, so they arrive in capitals and its capacity limits how
    // many reach csList.
    KStringList names;
    if (EnumSubKeys(pszSubKey, &names) == 0)
        return csList.GetCount();
    KPOSITION pos = names.GetHeadPosition();
    while (pos != NULL)
        csList.AddTail(names.GetNext(pos));
    return csList.GetCount();
}

BOOL CRegistryKey::WalkValues(LPCSTR pszSubKey, const VALUE_CALLBACK& onValue)
{
    CRegKeyHandle key;
    if (!OpenKey(pszSubKey, KEY_READ, key))
        return FALSE;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[REGKEY_MAX_ENUM_NAME + 1];
        DWORD dwNameLength = sizeof szName;
        BYTE data[REGKEY_ENUM_DATA_SIZE + 1];
        // One byte less than the array, so that a full read of 260 bytes still leaves data[260]
        // for the zero.
        DWORD dwDataLength = REGKEY_ENUM_DATA_SIZE;
        DWORD dwType = 0;
        if (RegEnumValueA(key.Get(), dwIndex, szName, &dwNameLength, NULL, &dwType, data, &dwDataLength)
            != ERROR_SUCCESS)
            break;
        data[dwDataLength] = 0;   // the text ends at the first zero within the data, or after it
        // Name and data lie in buffers that the next pass reuses, so a callback must copy what it
        // wants to keep.
        onValue(szName, dwNameLength, dwType, reinterpret_cast<const char*>(data), dwDataLength);
    }
    return TRUE;
}

DWORD CRegistryKey::EnumValues(LPCSTR pszSubKey, KRegValueList* pList)
{
    if (pList == NULL
        || !WalkValues(pszSubKey, [pList](LPCSTR pszName, DWORD dwNameLength, DWORD dwType, LPCSTR pszData,
                                          DWORD dwDataLength) {
               KRegValue value;
               value.ksName.Assign(pszName);
               value.dwNameLength = dwNameLength;
               value.dwType = dwType;
               // The text may be shorter than dwDataLength: a REG_DWORD of 1 is the bytes 1, 0, 0,
               // 0, giving one character of text and a length of 4.
               value.ksData.Assign(pszData);
               value.dwDataLength = dwDataLength;
               pList->Add(value);
           }))
        return 0;
    return pList->GetCount();
}

DWORD CRegistryKey::EnumValueDataStrings(LPCSTR pszSubKey, KStringList* pList)
{
    // The type is not looked at: each value adds one entry, and of a multi-string only the first
    // string.
    if (pList == NULL
        || !WalkValues(pszSubKey, [pList](LPCSTR, DWORD, DWORD, LPCSTR pszData, DWORD) { pList->Add(pszData); }))
        return 0;
    return pList->GetCount();
}

INT_PTR CRegistryKey::GetValueNameList(LPCSTR pszSubKey, CStringList& csList)
{
    CRegKeyHandle key;
    if (!OpenKey(pszSubKey, KEY_READ, key))
        return 0;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[REGKEY_MAX_ENUM_NAME + 1];
        DWORD dwNameLength = sizeof szName;
        // A name too long for the buffer is passed over; the walk goes on to the next one.
        const LONG lResult = RegEnumValueA(key.Get(), dwIndex, szName, &dwNameLength, NULL, NULL, NULL, NULL);
        if (lResult == ERROR_MORE_DATA)
            continue;
        if (lResult != ERROR_SUCCESS)
            break;
        // Names keep their case here, unlike those from EnumSubKeys.
        csList.AddTail(szName);
    }
    return csList.GetCount();
}

BOOL CRegistryKey::WriteString(const CString& csSubKey, const CString& csName, const CString& csText)
{
    return WriteString(static_cast<LPCSTR>(csSubKey), static_cast<LPCSTR>(csName), static_cast<LPCSTR>(csText),
                       static_cast<DWORD>(csText.GetLength()));
}

BOOL CRegistryKey::WriteString(const CString& csName, const CString& csText)
{
    // The casts pick the LPCSTR overload; without them the call would resolve to this same method
    // and recurse without end.
    return WriteString(static_cast<LPCSTR>(csName), static_cast<LPCSTR>(csText));
}

BOOL CRegistryKey::WriteString(LPCSTR pszName, const CString& csText)
{
    return WriteString(pszName, static_cast<LPCSTR>(csText));
}

BOOL CRegistryKey::WriteString(LPCSTR pszName, LPCSTR pszText)
{
    LPCSTR pszBase = GetBaseForValues();
    if (pszBase == NULL || pszText == NULL)
        return FALSE;
    // The length leaves out the zero, so an empty text is written with size 0.
    return WriteString(pszBase, pszName, pszText, static_cast<DWORD>(strlen(pszText)));
}

BOOL CRegistryKey::ReadStringText(LPCSTR pszSubKey, LPCSTR pszName, CString& csText)
{
    CRegKeyHandle key;
    if (!OpenValueKey(pszSubKey, KEY_READ, key))
        return FALSE;
    // One byte is kept for the terminating zero that the program's own strings are stored without;
    // a value that fills the rest reads as missing.
    char szText[REGKEY_STRING_SIZE];
    DWORD dwRead = REGKEY_STRING_SIZE - 1;
    DWORD dwType = REG_NONE;
    if (RegQueryValueExA(key.Get(), pszName, NULL, &dwType, reinterpret_cast<BYTE*>(szText), &dwRead) != ERROR_SUCCESS
        || dwRead > REGKEY_STRING_SIZE - 1 || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return FALSE;
    // At most 499 bytes were read, so the zero lands at index 499 at the furthest. The assignment
    // below then stops at the first zero, whether stored or added.
    szText[dwRead] = '\0';
    csText = szText;
    return TRUE;
}

BOOL CRegistryKey::ReadString(const CString& csSubKey, const CString& csName, CString& csText)
{
    return ReadStringText(csSubKey, csName, csText);
}

int CRegistryKey::ReadString(const CString& csSubKey, LPCSTR pszName, CString& csText)
{
    // 0 stands for a missing value and for an empty text alike; the overload that takes two
    // CString names and returns BOOL tells them apart.
    return ReadStringText(csSubKey, pszName, csText) ? csText.GetLength() : 0;
}

int CRegistryKey::ReadString(LPCSTR pszSubKey, LPCSTR pszName, CString& csText)
{
    return ReadStringText(pszSubKey, pszName, csText) ? csText.GetLength() : 0;
}

int CRegistryKey::ReadString(const CString& csName, CString& csText)
{
    LPCSTR pszBase = GetBaseForValues();
    if (pszBase == NULL)
        return 0;
    return ReadStringText(pszBase, csName, csText) ? csText.GetLength() : 0;
}

int CRegistryKey::ReadStringValue(LPCSTR pszName, CString* pcsText)
{
    // pcsText is dereferenced unchecked and must not be NULL.
    return ReadString(CString(pszName), *pcsText);
}

void SplitMultiSzToList(const char* pBuffer, DWORD dwSize, KStringList* pList)
{
    if (pBuffer == NULL || pList == NULL)
        return;
    BOOL bLastWasText = FALSE;
    DWORD dwStart = 0;
    // The loop runs one step past the data so that an unterminated last string is closed; bEnd is
    // tested first, so pBuffer[dwSize] is never read.
    for (DWORD i = 0; i <= dwSize; ++i) {
        BOOL bEnd = i == dwSize;
        if (!bEnd && pBuffer[i] != '\0')
            continue;
        // The six bytes a, 0, 0, b, 0, 0 give "a", "", "b", "". Further zeros in a row add
        // nothing, since the flag is cleared after the first empty entry.
        if (i > dwStart) {
            pList->Add(std::string(pBuffer + dwStart, i - dwStart).c_str());
            bLastWasText = TRUE;
        } else if (!bEnd && bLastWasText) {
            pList->Add("");   // the empty target of a pending deletion, or the list's closing zero
            bLastWasText = FALSE;
        }
        dwStart = i + 1;
    }
}
