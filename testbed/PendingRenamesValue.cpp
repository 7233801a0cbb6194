// The system's restart-time list for tests.
#include "testbed/PendingRenamesValue.h"

#include "foundation/files/FileOperationCodes.h"

#include <windows.h>

namespace testbed {

// Builds, writes and reads the restart-time rename list as raw bytes of UTF-16 text, so a test can
// put back or compare exactly what it read. In the image each pair is two null-terminated strings,
// and one more null ends the list.
std::string PendingRenamesImage(const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    std::wstring ws;
    for (const auto& pair : pairs)
        ws += pair.first + L'\0' + pair.second + L'\0';
    ws += L'\0';
    // The size counts bytes: the pair "a" and an empty string makes four wide characters, so eight
    // bytes.
    return std::string(reinterpret_cast<const char*>(ws.data()), ws.size() * 2);
}

bool SetPendingRenames(const std::string& image)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return false;
    const bool bSet = RegSetValueExW(hKey, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                                     reinterpret_cast<const BYTE*>(image.data()),
                                     static_cast<DWORD>(image.size())) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bSet;
}

std::string GetPendingRenames()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PENDING_RENAMES_KEY, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return "(no key)";
    DWORD type = 0;
    DWORD cb = 0;
    std::string data;
    // This first call asks for the size only; the second fills the buffer.
    LONG r = RegQueryValueExW(hKey, L"PendingFileRenameOperations", nullptr, &type, nullptr, &cb);
    data.resize(cb);
    if (r == ERROR_SUCCESS)
        RegQueryValueExW(hKey, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &cb);
    RegCloseKey(hKey);
    // A missing value gives a readable text, distinct from a value that is there but empty.
    return r == ERROR_SUCCESS ? data : "(none)";
}

bool PendingRenamesName(const std::string& path)
{
    std::string upperList;
    for (char c : GetPendingRenames())
        upperList += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The path is widened by a zero byte after each character, "C:" becoming 43 00 3A 00, to match
    // the list's UTF-16 bytes. This holds for ASCII paths.
    std::string wide;
    for (char c : path) {
        wide += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        wide += '\0';
    }
    return upperList.find(wide) != std::string::npos;
}

} // namespace testbed
