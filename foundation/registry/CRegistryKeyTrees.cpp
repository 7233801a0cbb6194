// Registry access for the whole program, second half: creating and deleting key trees, moving a
// tree, and the administrators' access list on a key.
#include "foundation/registry/CRegistryKey.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/core/SystemExports.h"
#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/RegistryKeyPath.h"
#include "foundation/system/OSVersion.h"

#include <string.h>
#include <string>
#include <vector>

using namespace regkeypath;

namespace {

const REGSAM REGKEY_VIEW_BITS = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

typedef LONG(WINAPI* PFN_REGDELETEKEYEXA)(HKEY, LPCSTR, REGSAM, DWORD);

// Older Windows lacks the view-aware key deletion, so it is looked up when needed (Advapi32 is
// always loaded).
PFN_REGDELETEKEYEXA GetRegDeleteKeyEx()
{
    return GetSystemExportAs<PFN_REGDELETEKEYEXA>("Advapi32.dll", "RegDeleteKeyExA");
}

// A security identifier of the NT authority with up to two relative ids; NULL on failure.
PSID AllocateNtSid(BYTE nSubAuthorities, DWORD dwRid0, DWORD dwRid1)
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID pSid = NULL;
    if (!AllocateAndInitializeSid(&ntAuthority, nSubAuthorities, dwRid0, dwRid1, 0, 0, 0, 0, 0, 0, &pSid))
        return NULL;
    return pSid;
}

} // namespace

LONG CRegistryKey::DeleteOneKey(LPCSTR pszSubKey)
{
    REGSAM view = m_dwExtraAccess & REGKEY_VIEW_BITS;
    if (view != 0) {
        PFN_REGDELETEKEYEXA pfnDeleteKeyEx = GetRegDeleteKeyEx();
        if (pfnDeleteKeyEx != NULL)
            return pfnDeleteKeyEx(m_hRoot, pszSubKey, view, 0);
    }
    return RegDeleteKeyA(m_hRoot, pszSubKey);
}

BOOL CRegistryKey::CreateKey(LPCSTR pszPath)
{
    if (IsEmptyText(pszPath) || strlen(pszPath) > REGKEY_MAX_PATH)
        return FALSE;
    char szPrefix[REGKEY_MAX_PATH + 1];
    strcpy(szPrefix, pszPath);
    BOOL bCreated = FALSE;
    size_t nLength = strlen(szPrefix);
    for (size_t i = 0; i <= nLength; ++i) {
        if (szPrefix[i] != '\\' && szPrefix[i] != '\0')
            continue;
        if (i == 0 || szPrefix[i - 1] == '\\')
            continue;   // an empty component names no key of its own
        char chSaved = szPrefix[i];
        szPrefix[i] = '\0';
        CRegKeyHandle key;
        DWORD dwDisposition = 0;
        if (RegCreateKeyExA(m_hRoot, szPrefix, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | m_dwExtraAccess,
                            NULL, key.Receive(), &dwDisposition) == ERROR_SUCCESS
            && dwDisposition == REG_CREATED_NEW_KEY)
            bCreated = TRUE;
        szPrefix[i] = chSaved;
    }
    return bCreated;
}

BOOL CRegistryKey::CreateKey(const CString& csPath) { return CreateKey(static_cast<LPCSTR>(csPath)); }

BOOL CRegistryKey::DeleteKeyTree(LPCSTR pszSubKey, BOOL bDeleteEmptyParents, BOOL bSetAdminAccess, BOOL bTopLevel)
{
    // An empty sub-key would name the root itself.
    if (IsEmptyText(pszSubKey) || !IsKeyPresent(pszSubKey))
        return FALSE;
    if (bSetAdminAccess)
        SetAdminAccessOnKey(pszSubKey);
    BOOL bParents = bDeleteEmptyParents && bTopLevel;

    // A key without sub-keys goes in one call in the 64-bit view; any other falls to the walk.
    if ((m_dwExtraAccess & KEY_WOW64_64KEY) && IsOS64Bit()) {
        PFN_REGDELETEKEYEXA pfnDeleteKeyEx = GetRegDeleteKeyEx();
        if (pfnDeleteKeyEx != NULL && pfnDeleteKeyEx(m_hRoot, pszSubKey, KEY_WOW64_64KEY, 0) == ERROR_SUCCESS) {
            if (bParents)
                DeleteEmptyParentKeys(pszSubKey);
            return TRUE;
        }
    }

    CRegKeyHandle key;
    if (!OpenKey(pszSubKey, KEY_ALL_ACCESS, key))
        return FALSE;
    BOOL bHadSubKeys = FALSE;
    BOOL bLastDeleted = FALSE;
    char szDeleted[REGKEY_MAX_PATH + 1] = "";
    DWORD dwIndex = 0;
    for (;;) {
        char szName[REGKEY_MAX_PATH + 1];
        DWORD dwNameLength = sizeof szName;
        if (RegEnumKeyExA(key.Get(), dwIndex, szName, &dwNameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        // A sub-key reported deleted that is still listed must not hold the walk at this index.
        if (bLastDeleted && strcmp(szName, szDeleted) == 0) {
            ++dwIndex;
            bLastDeleted = FALSE;
            continue;
        }
        bHadSubKeys = TRUE;
        char szChild[REGKEY_MAX_PATH + 1];
        bLastDeleted = JoinKeyPath(pszSubKey, szName, szChild)
            && DeleteKeyTree(szChild, FALSE, bSetAdminAccess, FALSE);
        if (bLastDeleted)
            strcpy(szDeleted, szName);   // the next entry now stands at this index
        else
            ++dwIndex;   // an undeletable sub-key is passed over; the walk still reaches the others
    }
    key.Close();

    BOOL bDeleted = FALSE;
    if (!bHadSubKeys || bLastDeleted)
        bDeleted = DeleteOneKey(pszSubKey) == ERROR_SUCCESS;
    if (bDeleted && bParents)
        DeleteEmptyParentKeys(pszSubKey);
    return bDeleted;
}

BOOL CRegistryKey::DeleteKeyTree(const CString& csSubKey, BOOL bDeleteEmptyParents, BOOL bSetAdminAccess,
                                 BOOL bTopLevel)
{
    return DeleteKeyTree(static_cast<LPCSTR>(csSubKey), bDeleteEmptyParents, bSetAdminAccess, bTopLevel);
}

void CRegistryKey::DeleteEmptyParentKeys(LPCSTR pszPath)
{
    if (pszPath == NULL || strlen(pszPath) > REGKEY_MAX_PATH)
        return;
    char szPrefix[REGKEY_MAX_PATH + 1];
    strcpy(szPrefix, pszPath);
    for (;;) {
        char* pszCut = strrchr(szPrefix, '\\');
        if (pszCut == NULL || pszCut == szPrefix)
            return;   // the root itself is never deleted
        *pszCut = '\0';
        if (IsSharedSystemKey(szPrefix) || !IsKeyEmpty(szPrefix) || DeleteOneKey(szPrefix) != ERROR_SUCCESS)
            return;
    }
}

BOOL CRegistryKey::SetAdminAccessOnKey(LPCSTR pszSubKey)
{
    if (IsEmptyText(pszSubKey) || strlen(pszSubKey) > REGKEY_MAX_PATH)
        return FALSE;
    CSidHandle interactive(AllocateNtSid(1, SECURITY_INTERACTIVE_RID, 0));
    CSidHandle administrators(AllocateNtSid(2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS));
    if (interactive.Get() == NULL || administrators.Get() == NULL)
        return FALSE;

    DWORD dwAclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD))
        + GetLengthSid(interactive.Get()) + GetLengthSid(administrators.Get());
    std::vector<BYTE> aclBuffer(dwAclSize);
    PACL pAcl = reinterpret_cast<PACL>(aclBuffer.data());
    if (!InitializeAcl(pAcl, dwAclSize, ACL_REVISION)
        || !AddAccessAllowedAce(pAcl, ACL_REVISION, KEY_READ, interactive.Get())
        || !AddAccessAllowedAce(pAcl, ACL_REVISION, KEY_ALL_ACCESS, administrators.Get()))
        return FALSE;
    SECURITY_DESCRIPTOR sd;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)
        || !SetSecurityDescriptorDacl(&sd, TRUE, pAcl, FALSE))
        return FALSE;

    // The view bits, but no other extra access: the key of this object's view gets the new list.
    CRegKeyHandle key;
    if (RegOpenKeyExA(m_hRoot, pszSubKey, 0, WRITE_DAC | (m_dwExtraAccess & REGKEY_VIEW_BITS), key.Receive())
        != ERROR_SUCCESS)
        return FALSE;
    return RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
}

BOOL CRegistryKey::MoveKey(LPCSTR pszSource, LPCSTR pszDestination)
{
    if (IsEmptyText(pszSource) || IsEmptyText(pszDestination) || strlen(pszSource) > REGKEY_MAX_PATH
        || strlen(pszDestination) > REGKEY_MAX_PATH)
        return FALSE;
    // A destination inside the source would be copied into itself without end.
    size_t nSource = strlen(pszSource);
    if (_strnicmp(pszSource, pszDestination, nSource) == 0
        && (pszDestination[nSource] == '\0' || pszDestination[nSource] == '\\'))
        return FALSE;

    // Everything is copied before anything is deleted, so that a value that could not be copied
    // keeps the whole source in place.
    char szCreated[REGKEY_MAX_PATH + 1];
    BOOL bCreates = GetFirstMissingKey(pszDestination, szCreated);
    BOOL bAllCopied = TRUE;
    if (!CopyKeyTree(pszSource, pszDestination, bAllCopied) || !bAllCopied) {
        // A half-copied destination would later pass for the moved tree: the keys the copy made
        // go again. A destination that was there before keeps what it held.
        if (bCreates)
            DeleteKeyTree(szCreated, FALSE, FALSE, FALSE);
        return FALSE;
    }
    return DeleteMovedKeys(pszSource);
}

BOOL CRegistryKey::GetFirstMissingKey(LPCSTR pszPath, char* pszMissing)
{
    strcpy(pszMissing, pszPath);
    size_t nLength = strlen(pszMissing);
    for (size_t i = 0; i <= nLength; ++i) {
        if (pszMissing[i] != '\\' && pszMissing[i] != '\0')
            continue;
        if (i == 0 || pszMissing[i - 1] == '\\')
            continue;
        char chSaved = pszMissing[i];
        pszMissing[i] = '\0';
        if (!IsKeyPresent(pszMissing))
            return TRUE;
        pszMissing[i] = chSaved;
    }
    return FALSE;
}

BOOL CRegistryKey::CopyKeyTree(LPCSTR pszSource, LPCSTR pszDestination, BOOL& bAllCopied)
{
    CRegKeyHandle source;
    CRegKeyHandle destination;
    if (!OpenKey(pszSource, KEY_READ, source)
        || RegCreateKeyExA(m_hRoot, pszDestination, 0, NULL, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS | m_dwExtraAccess, NULL, destination.Receive(), NULL) != ERROR_SUCCESS) {
        bAllCopied = FALSE;
        return FALSE;
    }

    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[REGKEY_MAX_ENUM_NAME + 1];
        DWORD dwNameLength = sizeof szName;
        BYTE data[REGKEY_MOVE_DATA_SIZE];
        DWORD dwDataLength = sizeof data;
        DWORD dwType = 0;
        LONG lResult = RegEnumValueA(source.Get(), dwIndex, szName, &dwNameLength, NULL, &dwType, data, &dwDataLength);
        if (lResult == ERROR_NO_MORE_ITEMS)
            break;
        if (lResult == ERROR_MORE_DATA) {
            bAllCopied = FALSE;   // a name or data too large for the copy buffers
            continue;
        }
        if (lResult != ERROR_SUCCESS) {
            bAllCopied = FALSE;
            break;
        }
        if (RegSetValueExA(destination.Get(), szName, 0, dwType, data, dwDataLength) != ERROR_SUCCESS)
            bAllCopied = FALSE;
    }
    destination.Close();

    // The names first: every sub-key is visited once, whatever the copies do to the source.
    std::vector<std::string> subKeys;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[REGKEY_MAX_PATH + 1];
        DWORD dwNameLength = sizeof szName;
        LONG lResult = RegEnumKeyExA(source.Get(), dwIndex, szName, &dwNameLength, NULL, NULL, NULL, NULL);
        if (lResult == ERROR_NO_MORE_ITEMS)
            break;
        if (lResult != ERROR_SUCCESS) {
            bAllCopied = FALSE;
            break;
        }
        subKeys.push_back(szName);
    }
    source.Close();

    for (const std::string& name : subKeys) {
        char szSourceChild[REGKEY_MAX_PATH + 1];
        char szDestinationChild[REGKEY_MAX_PATH + 1];
        if (!JoinKeyPath(pszSource, name.c_str(), szSourceChild)
            || !JoinKeyPath(pszDestination, name.c_str(), szDestinationChild)) {
            bAllCopied = FALSE;
            continue;
        }
        CopyKeyTree(szSourceChild, szDestinationChild, bAllCopied);
    }
    return TRUE;
}

// Deletes, bottom up, every key of the copied source that held a value; keys that held none stay.
// The result is TRUE when the key itself held a value.
BOOL CRegistryKey::DeleteMovedKeys(LPCSTR pszSource)
{
    DWORD dwValues = 0;
    std::vector<std::string> subKeys;
    {
        CRegKeyHandle source;
        if (!OpenKey(pszSource, KEY_READ, source))
            return FALSE;
        if (RegQueryInfoKeyA(source.Get(), NULL, NULL, NULL, NULL, NULL, NULL, &dwValues, NULL, NULL, NULL,
                             NULL) != ERROR_SUCCESS)
            return FALSE;
        for (DWORD dwIndex = 0;; ++dwIndex) {
            char szName[REGKEY_MAX_PATH + 1];
            DWORD dwNameLength = sizeof szName;
            if (RegEnumKeyExA(source.Get(), dwIndex, szName, &dwNameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
                break;
            subKeys.push_back(szName);
        }
    }
    for (const std::string& name : subKeys) {
        char szChild[REGKEY_MAX_PATH + 1];
        if (JoinKeyPath(pszSource, name.c_str(), szChild))
            DeleteMovedKeys(szChild);
    }
    if (dwValues == 0)
        return FALSE;
    if (DeleteOneKey(pszSource) != ERROR_SUCCESS)
        return TRUE;   // sub-keys without values still stand below it
    for (DWORD dwPoll = 0; dwPoll < REGKEY_MOVE_POLL_COUNT && IsKeyPresent(pszSource); ++dwPoll)
        ClockSleep(REGKEY_MOVE_POLL_MS);
    return TRUE;
}
