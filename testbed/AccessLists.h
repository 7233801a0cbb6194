// Reading access lists in tests, to check what the product set on a file, key or kernel object.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// An entry of an access list: the SID text of an allow entry ("?" for another entry type) and
// its access mask.
using AccessEntry = std::pair<std::string, DWORD>;

// The entries of a security descriptor's access list, in order; isProtected (when given) tells
// whether it is protected from inheritance. False when it cannot be read; no list gives no entries.
bool ReadAccessList(PSECURITY_DESCRIPTOR sd, std::vector<AccessEntry>& entries, bool* isProtected = nullptr);

// The same for a kernel object, through a handle opened with READ_CONTROL.
bool ReadObjectAccessList(HANDLE handle, std::vector<AccessEntry>& entries);

} // namespace testbed
