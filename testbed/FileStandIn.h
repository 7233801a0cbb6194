// Putting a test-bed file in place of one of the prefix's own files (a system library) without
// writing into that file: the prefixes of a test run share Wine's libraries with the fresh prefix
// through hard links (scripts/wine-env.sh), so a write into one would reach every prefix.
#pragma once

#include <string>

namespace testbed {

// Copies the source beside the target and renames the copy over it; the target's old file is only
// unlinked. False when either step fails (the target is then as it was).
bool PutFileInPlaceOf(const std::string& source, const std::string& target);

} // namespace testbed
