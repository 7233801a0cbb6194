// Reading a file's or folder's access list in tests, to check what the product set on it.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// The access list as (SID text, access mask) pairs of its allow entries ("?" for another entry
// type) and whether it is protected from inheritance; false when it cannot be read.
bool GetFileDacl(const std::string& path, std::vector<std::pair<std::string, DWORD>>& entries, bool& isProtected);

// Whether this platform keeps the access lists set on files (Wine keeps none on a file system
// without extended attributes): where it does not, a list cannot be checked where it lands.
bool PlatformKeepsFileAccessLists();

// The access mask of the allow entry for the SID text; 0 when there is none.
DWORD AllowedMask(const std::vector<std::pair<std::string, DWORD>>& entries, const std::string& sid);

} // namespace testbed
