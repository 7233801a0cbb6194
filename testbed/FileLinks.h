// Links in the test prefix: a folder name that leads elsewhere (a junction where the platform makes
// them, else a Unix symbolic link, which Wine reports as a reparse point for a folder; a Unix link
// to a file looks like the file itself there) and a second name of a file (a hard link), for tests
// that a path is never followed.
#pragma once

#include <string>

namespace testbed {

// Makes linkPath (which must not exist) lead to the folder targetPath; true once the link is seen
// as a reparse point.
bool MakeLink(const std::string& linkPath, const std::string& targetPath);
// Removes the link itself, never what it leads to; true once it is gone.
bool RemoveLink(const std::string& linkPath);
// Gives the existing file a second name.
bool MakeHardLink(const std::string& secondName, const std::string& existingFile);

} // namespace testbed
