// REG_MULTI_SZ values as lists of strings.
#include "install/engine/MultiSzValues.h"

// Turns the stored bytes of a value into a list of strings and back: ReadMultiSzValue cuts what it
// reads with this function, and WriteMultiSzValue stores what JoinMultiSzData builds. Runs of
// zeros yield no empty items, so a\0b and a\0b\0\0 both give a and b.
std::vector<std::string> SplitMultiSzData(const std::string& data)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos)
            end = data.size();
        if (end > start)
            items.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string JoinMultiSzData(const std::vector<std::string>& items)
{
    std::string data;
    for (const std::string& item : items)
        data += item + '\0';
    // The extra zero closes the list: a and b become a\0b\0\0, five bytes, and an empty list
    // becomes one zero byte.
    data += '\0';
    return data;
}

BOOL ReadMultiSzValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszName, std::vector<std::string>& items)
{
    DWORD dwType = REG_NONE;
    DWORD dwSize = 0;
    if (key.ReadValueEx(pszSubKey, pszName, &dwType, NULL, &dwSize) == 0 || dwType != REG_MULTI_SZ) {
        // An empty value reads as present with nothing in it.
        if (dwType == REG_MULTI_SZ && key.IsValueNamePresent(pszSubKey, pszName)) {
            items.clear();
            return TRUE;
        }
        return FALSE;
    }
    std::vector<char> buffer(dwSize + 2, '\0');
    DWORD dwRead = dwSize;
    key.ReadValueEx(pszSubKey, pszName, &dwType, buffer.data(), &dwRead);
    if (dwType != REG_MULTI_SZ)
        return FALSE;
    // The value can change between the two calls, so the length used is capped at the size the
    // buffer was made for.
    items = SplitMultiSzData(std::string(buffer.data(), dwRead < dwSize ? dwRead : dwSize));
    return TRUE;
}

BOOL WriteMultiSzValue(CRegistryKey& key, LPCSTR pszSubKey, LPCSTR pszName, const std::vector<std::string>& items)
{
    const std::string data = JoinMultiSzData(items);
    return key.WriteValue(pszSubKey, pszName, data.data(), REG_MULTI_SZ, static_cast<DWORD>(data.size()));
}
