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

} // namespace testbed
