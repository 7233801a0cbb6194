// Plain Win32 registry calls for checking the product's registry effects.
#include "testbed/RawRegistry.h"

#include "testbed/AccessLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace testbed {

namespace {
// Reads, writes and deletes registry keys and values directly through Win32, in the view the
// caller names. The Raw functions that need a key get it through Open or Create, which first let
// IsViewOfPath refuse a path that does not fit the view. Key owns the handle and closes it on
// every return path. Writers go through Create and so make missing keys, while readers and
// deleters use Open and leave absent keys absent.
struct Key {
    HKEY h = nullptr;
    ~Key() { if (h) RegCloseKey(h); }
};

// The 32-bit tree named by its 64-bit path ("SOFTWARE\Wow6432Node\...") is that tree only in the
// 64-bit view: a 32-bit process's default view and the 32-bit view double the name on Wine 8.0,
// so such a fixture would never be read back there. A test failure, and the call is refused.
bool IsViewOfPath(const std::string& path, REGSAM view)
{
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return (char)toupper(c); });
    // The name is looked for in upper case because registry paths ignore case:
    // "Software\Wow6432Node\X" with view 0 is refused, with KEY_WOW64_64KEY it passes.
    if (upper.find("WOW6432NODE") == std::string::npos || (view & KEY_WOW64_64KEY))
        return true;
    ADD_FAILURE() << "registry path " << path << " names Wow6432Node outside the 64-bit view (view " << view
                  << "): name the 32-bit tree with KEY_WOW64_64KEY";
    return false;
}

bool Open(HKEY root, const std::string& path, REGSAM access, REGSAM view, Key& key)
{
    // A refused path stops before the call, so key.h stays null and Key's destructor closes
    // nothing.
    return IsViewOfPath(path, view) && RegOpenKeyExA(root, path.c_str(), 0, access | view, &key.h) == ERROR_SUCCESS;
}

bool Create(HKEY root, const std::string& path, REGSAM view, Key& key)
{
    return IsViewOfPath(path, view) && RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                                       nullptr, &key.h, nullptr) == ERROR_SUCCESS;
}
} // namespace

REGSAM OtherView(REGSAM view)
{
    BOOL bWow64 = FALSE;
    const bool bWow64Process = IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64;
    // A 32-bit process that is not under WOW64 runs on 32-bit Windows, where there is no second
    // view to switch to.
    if (sizeof(void*) == 4 && !bWow64Process)
        return view;
    // An explicit flag wins over the process's default. View 0 counts as 32-bit under WOW64 and
    // gives KEY_WOW64_64KEY; in a 64-bit process it gives KEY_WOW64_32KEY.
    const bool b32BitView = (view & KEY_WOW64_32KEY) || (!(view & KEY_WOW64_64KEY) && bWow64Process);
    return b32BitView ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

bool RawKeyExists(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    return Open(root, path, KEY_READ, view, key);
}

bool RawCreateKey(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    return Create(root, path, view, key);
}

bool RawSetValue(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD type,
                 const std::string& data)
{
    Key key;
    if (!Create(root, path, view, key))
        return false;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Wine's narrow-text call adds a terminating zero that Windows would not store; the wide call
        // stores exactly the characters given (the test texts are ASCII).
        std::wstring wide(data.begin(), data.end());
        std::wstring wideName(name.begin(), name.end());
        // The size is in bytes, not characters: "abc" is stored as 6 bytes. A REG_MULTI_SZ needs
        // its separating and closing zeros in data already.
        return RegSetValueExW(key.h, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.data()),
                              static_cast<DWORD>(wide.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    return RegSetValueExA(key.h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool RawSetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD value)
{
    // The explicit length keeps zero bytes: the value 1 is the bytes 01 00 00 00, which a
    // zero-terminated conversion would cut after the first.
    return RawSetValue(root, path, view, name, REG_DWORD,
                       std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool RawGetValue(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD& type,
                 std::string& data)
{
    Key key;
    if (!Open(root, path, KEY_READ, view, key))
        return false;
    DWORD size = 0;
    if (RegQueryValueExA(key.h, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The two spare bytes keep the buffer non-empty for a value without data. A null data pointer
    // would make the second call ask only for the size.
    std::vector<BYTE> buf(size + 2);
    DWORD got = size;
    if (RegQueryValueExA(key.h, name.c_str(), nullptr, &type, buf.data(), &got) != ERROR_SUCCESS)
        return false;
    // Uses the count from the second call, so the spare bytes never reach the caller and zeros
    // inside the data survive.
    data.assign(reinterpret_cast<const char*>(buf.data()), got);
    return true;
}

bool RawGetString(HKEY root, const std::string& path, REGSAM view, const std::string& name, std::string& text)
{
    DWORD type = 0;
    std::string data;
    if (!RawGetValue(root, path, view, name, type, data) || type != REG_SZ)
        return false;
    // Without a zero, find gives npos and the whole data is taken; "ab" followed by two zeros
    // gives "ab".
    text = data.substr(0, data.find('\0'));
    return true;
}

bool RawGetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD& value)
{
    DWORD type = 0;
    std::string data;
    // The size check guards the fixed four-byte copy below, since the registry lets a REG_DWORD
    // value hold data of another length.
    if (!RawGetValue(root, path, view, name, type, data) || type != REG_DWORD || data.size() != sizeof value)
        return false;
    memcpy(&value, data.data(), sizeof value);
    return true;
}

bool RawDeleteValue(HKEY root, const std::string& path, REGSAM view, const std::string& name)
{
    Key key;
    if (!Open(root, path, KEY_SET_VALUE | KEY_QUERY_VALUE, view, key))
        return true;
    RegDeleteValueA(key.h, name.c_str());
    // The delete's own result is not used; this query decides, so a value that was never there
    // also counts as gone.
    return RegQueryValueExA(key.h, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND;
}

bool RawCountEntries(HKEY root, const std::string& path, REGSAM view, DWORD& subKeys, DWORD& values)
{
    Key key;
    return Open(root, path, KEY_READ, view, key)
        && RegQueryInfoKeyA(key.h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RawDeleteTree(HKEY root, const std::string& path, REGSAM view)
{
    {
        // This inner block closes the key before it is deleted below, as a deleted key lingers
        // until its last handle is closed.
        Key key;
        if (!Open(root, path, KEY_ALL_ACCESS, view, key))
            return true;
        // Names are collected first and deleted afterwards, because deleting during the
        // enumeration would shift the indexes and skip sub-keys.
        std::vector<std::string> children;
        char name[512];
        for (DWORD i = 0;; ++i) {
            // Reset on each round, since the call overwrites it with the length of the name it
            // returned.
            DWORD len = sizeof name;
            if (RegEnumKeyExA(key.h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            children.push_back(name);
        }
        for (const auto& c : children)
            RawDeleteTree(root, path + "\\" + c, view);
    }
    // RegDeleteKeyExA refuses a key that still has sub-keys, hence the recursion first. The
    // re-check below, not this result, decides the answer.
    RegDeleteKeyExA(root, path.c_str(), view, 0);
    return !RawKeyExists(root, path, view);
}

bool RawGetDacl(HKEY root, const std::string& path, REGSAM view,
                std::vector<std::pair<std::string, DWORD>>& entries)
{
    entries.clear();
    Key key;
    if (!Open(root, path, READ_CONTROL, view, key))
        return false;
    DWORD size = 0;
    // This first call is expected to fail for lack of a buffer; it is made only to learn the size.
    RegGetKeySecurity(key.h, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> sd(size ? size : 1);
    if (RegGetKeySecurity(key.h, DACL_SECURITY_INFORMATION, sd.data(), &size) != ERROR_SUCCESS)
        return false;
    return ReadAccessList(sd.data(), entries);
}

} // namespace testbed
