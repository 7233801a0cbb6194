// Running one test of this test program in a copy of the program in a scratch folder. The build
// folder may lie below a mount point, which Windows reports as a reparse point: what refuses a
// link on the way to the program's own folder (the log, an administrators-only library) is then
// tried from a folder with nothing such on the way.
#pragma once

#include <string>

namespace testbed {

// Copies this program into folder under copyName and runs the (disabled) test fullTestName there.
// True when the copy ran it and it passed; output gets what the copy printed.
bool RunTestInCopy(const std::string& folder, const std::string& copyName, const std::string& fullTestName,
                   std::string& output);

} // namespace testbed
