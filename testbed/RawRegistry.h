// Plain registry calls for tests, in an explicit view (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY), so
// that what the product wrote can be checked without going through the product's own code. A path
// through "Wow6432Node" is refused (a test failure) unless the view is KEY_WOW64_64KEY, the one view
// in which that name means the 32-bit tree in both builds.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

// The registry view opposite to the one a view flag reaches from this process: 0 is the process's
// own default view (the 32-bit one under WOW64, the 64-bit one in a 64-bit process). On 32-bit
// Windows, which has one view only, the view itself.
REGSAM OtherView(REGSAM view);

bool RawKeyExists(HKEY root, const std::string& path, REGSAM view);
// Creates the key and every missing key above it.
bool RawCreateKey(HKEY root, const std::string& path, REGSAM view);
// Creates the key when needed and sets the value with exactly the bytes given (string types: exactly
// the characters given, with no terminating zero added).
bool RawSetValue(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD type,
                 const std::string& data);
bool RawSetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD value);
// The value's type and its data bytes as the narrow-text API returns them.
bool RawGetValue(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD& type,
                 std::string& data);
// A REG_SZ value's text up to its first zero; false when it is missing or of another type.
bool RawGetString(HKEY root, const std::string& path, REGSAM view, const std::string& name, std::string& text);
// A REG_DWORD value; false when it is missing, of another type or not four bytes long.
bool RawGetDword(HKEY root, const std::string& path, REGSAM view, const std::string& name, DWORD& value);
// Deletes one value; true when it is gone afterwards (also when it was never there).
bool RawDeleteValue(HKEY root, const std::string& path, REGSAM view, const std::string& name);
// Number of sub-keys and values; false when the key cannot be opened.
bool RawCountEntries(HKEY root, const std::string& path, REGSAM view, DWORD& subKeys, DWORD& values);
// Deletes the key with everything below it; true when it is gone afterwards.
bool RawDeleteTree(HKEY root, const std::string& path, REGSAM view);
// The key's access list as (SID text, access mask) pairs; false when it cannot be read.
bool RawGetDacl(HKEY root, const std::string& path, REGSAM view,
                std::vector<std::pair<std::string, DWORD>>& entries);

} // namespace testbed
