// The temporary package copies the program makes below the Windows folder, as a test counts them
// before and after a run.
#pragma once

#include <set>
#include <string>

namespace testbed {

// The full paths of the package-copy folders ("<Windows>\Tlvr\setup<hex>xyz") there are now.
std::set<std::string> PackageCopies();

// The copies in after that are not in before.
std::set<std::string> NewPackageCopies(const std::set<std::string>& before, const std::set<std::string>& after);

} // namespace testbed
