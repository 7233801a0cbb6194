// The system's restart-time list ("PendingFileRenameOperations") for tests: built from pairs,
// written and read as the system stores it, in UTF-16 (the narrow API would widen every byte).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testbed {

// The value's bytes for pairs of (source, target) strings, with the list's closing zero.
std::string PendingRenamesImage(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);
// Writes the bytes as the value; true when it was written.
bool SetPendingRenames(const std::string& image);
// The value's bytes; "(none)" when it is missing, "(no key)" when its key cannot be opened.
std::string GetPendingRenames();
// True when the list names the path, alone or as the start of a longer one (without regard to case).
bool PendingRenamesName(const std::string& path);

} // namespace testbed
