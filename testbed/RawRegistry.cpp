// Plain Win32 registry calls for checking the product's registry effects.
#include "testbed/RawRegistry.h"

#include "testbed/AccessLists.h"

#include <cstring>

namespace testbed {

namespace {
struct Key {
    HKEY h = nullptr;
    ~Key() { if (h) RegCloseKey(h); }
};

bool Open(HKEY root, const std::string& path, REGSAM access, REGSAM view, Key& key)
{
    return RegOpenKeyExA(root, path.c_str(), 0, access | view, &key.h) == ERROR_SUCCESS;
}
} // namespace

bool RawKeyExists(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    return Open(root, path, KEY_READ, view, key);
}

bool RawCreateKey(HKEY root, const std::string& path, REGSAM view)
{
    Key key;
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key.h, nullptr)
        == ERROR_SUCCESS;
}

bool RawSetValue(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD type,
                 const std::string& data)
{
    Key key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key.h, nullptr)
        != ERROR_SUCCESS)
        return false;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Wine's narrow-text call adds a terminating zero that Windows would not store; the wide call
        // stores exactly the characters given (the test texts are ASCII).
        std::wstring wide(data.begin(), data.end());
        std::wstring wideName(name.begin(), name.end());
        return RegSetValueExW(key.h, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.data()),
                              static_cast<DWORD>(wide.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    return RegSetValueExA(key.h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool RawSetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD value)
{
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
    std::vector<BYTE> buf(size + 2);
    DWORD got = size;
    if (RegQueryValueExA(key.h, name.c_str(), nullptr, &type, buf.data(), &got) != ERROR_SUCCESS)
        return false;
    data.assign(reinterpret_cast<const char*>(buf.data()), got);
    return true;
}

bool RawGetString(HKEY root, const std::string& path, REGSAM view, const std::string& name, std::string& text)
{
    DWORD type = 0;
    std::string data;
    if (!RawGetValue(root, path, view, name, type, data) || type != REG_SZ)
        return false;
    text = data.substr(0, data.find('\0'));
    return true;
}

bool RawGetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD& value)
{
    DWORD type = 0;
    std::string data;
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
        Key key;
        if (!Open(root, path, KEY_ALL_ACCESS, view, key))
            return true;
        std::vector<std::string> children;
        char name[512];
        for (DWORD i = 0;; ++i) {
            DWORD len = sizeof name;
            if (RegEnumKeyExA(key.h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            children.push_back(name);
        }
        for (const auto& c : children)
            RawDeleteTree(root, path + "\\" + c, view);
    }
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
    RegGetKeySecurity(key.h, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> sd(size ? size : 1);
    if (RegGetKeySecurity(key.h, DACL_SECURITY_INFORMATION, sd.data(), &size) != ERROR_SUCCESS)
        return false;
    return ReadAccessList(sd.data(), entries);
}

} // namespace testbed
