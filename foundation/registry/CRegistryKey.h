// CRegistryKey: the one class through which the program reads and writes the registry. An object
// names a root key, an optional base sub-key for the value operations, and extra access bits that
// select the registry view, always one the views table answers (RegistryViews.h): no access is
// left to the process's default view. Every call opens and closes its own key handle.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"
#include "foundation/core/KRecords.h"

#include <windows.h>

#include <functional>

class CRegKeyHandle;

// Limits of registry access, in characters for paths and names and in bytes for data.
constexpr DWORD REGKEY_MAX_PATH = 499;          // a key path below the root, joined or not
constexpr DWORD REGKEY_MAX_ENUM_NAME = 259;     // enumerated key and value names
constexpr DWORD REGKEY_ENUM_DATA_SIZE = 260;    // value data read by the enumerations
constexpr DWORD REGKEY_MOVE_DATA_SIZE = 1000;   // value data copied by MoveKey
constexpr DWORD REGKEY_STRING_SIZE = 500;       // buffer of the ReadString overloads

// The base sub-key text that means "no base" (compared without regard to case).
#define REGKEY_NO_BASE "TLVR_XYZ_YOR"
// A key whose only value is unnamed or carries this name counts as empty.
#define REGKEY_DEFAULT_VALUE_NAME "(Default)"
// Keys every program shares: neither DeleteValue nor the clean-up of emptied parents ever removes
// them or a key above them, even when nothing is left in them (IsSharedSystemKey).
#define REGKEY_RUN_KEY "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN"
#define REGKEY_RUNONCE_KEY "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE"
#define REGKEY_UNINSTALL_KEY "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL"

// After a moved key's deletion, how often and how long to wait for it to disappear.
constexpr DWORD REGKEY_MOVE_POLL_COUNT = 100;
constexpr DWORD REGKEY_MOVE_POLL_MS = 100;

class CRegistryKey {
public:
    // No base sub-key.
    CRegistryKey(HKEY hRoot, DWORD dwExtraAccess);
    // Root by name ("HKCR", "HKCU", "HKU", "HKCC"; any other name is HKEY_LOCAL_MACHINE), then
    // SetBaseKey (pszSubKey, root, bCreate).
    CRegistryKey(LPCSTR pszRootName, LPCSTR pszSubKey, DWORD dwExtraAccess, BOOL bCreate);

    // Sets root and base sub-key; with bCreate also creates the path. A NULL or empty path means no
    // base. A path longer than REGKEY_MAX_PATH is not cut: value operations then fail.
    void SetBaseKey(LPCSTR pszPath, HKEY hRoot, BOOL bCreate);
    // Sets root and base sub-key; TRUE when the key exists.
    BOOL OpenBaseKey(HKEY hRoot, LPCSTR pszPath);

    // Key operations: sub-keys are relative to the root; the base is not used.
    BOOL IsKeyPresent(LPCSTR pszSubKey);
    BOOL IsKeyEmpty(LPCSTR pszSubKey);
    BOOL IsValueNamePresent(LPCSTR pszSubKey, LPCSTR pszName);
    // TRUE when at least one key along the path was created.
    BOOL CreateKey(LPCSTR pszPath);
    BOOL CreateKey(const CString& csPath);
    // TRUE when the key itself was deleted.
    BOOL DeleteKeyTree(LPCSTR pszSubKey, BOOL bDeleteEmptyParents, BOOL bSetAdminAccess, BOOL bTopLevel);
    BOOL DeleteKeyTree(const CString& csSubKey, BOOL bDeleteEmptyParents, BOOL bSetAdminAccess,
                       BOOL bTopLevel);
    // Deletes the empty keys above the path, innermost first, up to the first that is not empty or
    // is a shared key (IsSharedSystemKey).
    void DeleteEmptyParentKeys(LPCSTR pszPath);
    // Interactive users may read, Administrators have full access; nobody else is listed.
    BOOL SetAdminAccessOnKey(LPCSTR pszSubKey);
    // Copies every value and sub-key to the destination and deletes what was moved. Nothing is
    // deleted, and the result is FALSE, when any value of the tree could not be copied; a destination
    // that the copy created then goes again (one that was there before keeps what it got).
    BOOL MoveKey(LPCSTR pszSource, LPCSTR pszDestination);

    // Value operations: the key is the base, a backslash and the sub-key, or the sub-key alone when
    // there is no base or the sub-key is the base itself.
    BOOL WriteString(LPCSTR pszSubKey, LPCSTR pszName, LPCSTR pszText, DWORD dwSize);
    BOOL WriteValue(LPCSTR pszSubKey, LPCSTR pszName, const void* pData, DWORD dwType, DWORD dwSize);
    // The number of bytes read, 0 on any failure; the buffer is untouched on failure. With a NULL
    // buffer: the value's size.
    DWORD ReadValue(LPCSTR pszSubKey, LPCSTR pszName, void* pBuffer, DWORD* pdwSize);
    DWORD ReadValueEx(LPCSTR pszSubKey, LPCSTR pszName, DWORD* pdwType, void* pBuffer, DWORD* pdwSize);
    // A string value (REG_SZ or REG_EXPAND_SZ) read into a buffer of dwBufferSize bytes, terminator
    // included; FALSE (csText unchanged) when it is missing, not a string or too long for the buffer.
    BOOL ReadBoundedString(LPCSTR pszSubKey, LPCSTR pszName, DWORD dwBufferSize, CString& csText);
    // A REG_DWORD value; a missing, other-typed or other-sized one reads as absent and leaves dwValue
    // unchanged.
    BOOL ReadDword(LPCSTR pszSubKey, LPCSTR pszName, DWORD& dwValue);
    // Deletes the value; a key left empty goes too, with its empty parents (not Run and RunOnce).
    BOOL DeleteValue(LPCSTR pszSubKey, LPCSTR pszName);

    // Enumerations append to the list and return its count afterwards, 0 when the key cannot be
    // opened. Entries beyond the list's capacity are dropped.
    DWORD EnumSubKeys(LPCSTR pszSubKey, KStringList* pList);
    INT_PTR GetSubKeyList(LPCSTR pszSubKey, CStringList& csList);
    DWORD EnumValues(LPCSTR pszSubKey, KRegValueList* pList);
    DWORD EnumValueDataStrings(LPCSTR pszSubKey, KStringList* pList);
    // The names of every value of the key, whatever their data (no data is read); the list's count
    // afterwards, 0 when the key cannot be opened.
    INT_PTR GetValueNameList(LPCSTR pszSubKey, CStringList& csList);

    // String forms. Strings are stored with the text's length as size, without a terminating zero.
    BOOL DeleteValue(const CString& csName);   // in the base key
    BOOL WriteString(const CString& csSubKey, const CString& csName, const CString& csText);
    BOOL WriteString(const CString& csName, const CString& csText);   // in the base key
    BOOL WriteString(LPCSTR pszName, const CString& csText);          // in the base key
    BOOL WriteString(LPCSTR pszName, LPCSTR pszText);                 // in the base key
    // A string value (REG_SZ or REG_EXPAND_SZ) of less than REGKEY_STRING_SIZE bytes; a longer one,
    // another type or a missing one reads as missing and leaves csText unchanged.
    BOOL ReadString(const CString& csSubKey, const CString& csName, CString& csText);
    // The same, returning the text's length (0 when missing).
    int ReadString(const CString& csSubKey, LPCSTR pszName, CString& csText);
    int ReadString(LPCSTR pszSubKey, LPCSTR pszName, CString& csText);
    int ReadString(const CString& csName, CString& csText);   // in the base key
    // The same in the base key, under the name the setup-file engine's readers use.
    int ReadStringValue(LPCSTR pszName, CString* pcsText);

private:
    BOOL HasBase() const;
    // The key of a value operation by the base rule; FALSE when it would be too long.
    BOOL GetValueKeyPath(LPCSTR pszSubKey, char* pszPath) const;
    // Opens a sub-key of the root with sam and the extra access; FALSE when it is NULL, too long or
    // cannot be opened.
    BOOL OpenKey(LPCSTR pszSubKey, REGSAM sam, CRegKeyHandle& key);
    // Opens the key of a value operation; its path goes to pszPath (REGKEY_MAX_PATH + 1) when given.
    BOOL OpenValueKey(LPCSTR pszSubKey, REGSAM sam, CRegKeyHandle& key, char* pszPath = NULL);
    // Each value of the key in turn: name, name length, type, data as text (cut at
    // REGKEY_ENUM_DATA_SIZE bytes) and data length. The walk ends at the first value that cannot be
    // read whole. FALSE when the key cannot be opened.
    typedef std::function<void(LPCSTR, DWORD, DWORD, LPCSTR, DWORD)> VALUE_CALLBACK;
    BOOL WalkValues(LPCSTR pszSubKey, const VALUE_CALLBACK& onValue);
    // The base key for the overloads that name no sub-key; NULL without a usable base.
    LPCSTR GetBaseForValues() const;
    BOOL ReadStringText(LPCSTR pszSubKey, LPCSTR pszName, CString& csText);
    LONG DeleteOneKey(LPCSTR pszSubKey);
    BOOL CopyKeyTree(LPCSTR pszSource, LPCSTR pszDestination, BOOL& bAllCopied);
    // The outermost key along the path (REGKEY_MAX_PATH at most) that does not exist yet, into
    // pszMissing (REGKEY_MAX_PATH + 1); FALSE when the whole path exists.
    BOOL GetFirstMissingKey(LPCSTR pszPath, char* pszMissing);
    BOOL DeleteMovedKeys(LPCSTR pszSource);

    HKEY m_hRoot;
    char m_szBaseKey[REGKEY_MAX_PATH + 1];
    DWORD m_dwExtraAccess;
};

// Splits a REG_MULTI_SZ image of dwSize bytes into list entries. Empty strings are kept only right
// after a non-empty one, so a pending-rename list keeps its empty targets in place. The buffer is
// read within dwSize only; a last string without its terminating zero still counts.
void SplitMultiSzToList(const char* pBuffer, DWORD dwSize, KStringList* pList);
