// The files of a folder tree, for tests that compare what a run left in a folder with what it
// should hold.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// Every file below the folder at any depth, each with its path relative to the folder ("a.txt",
// "Sub\\b.txt"), as the platform lists them (a folder link is entered).
std::vector<std::string> FilesBelow(const std::string& folder);

} // namespace testbed
