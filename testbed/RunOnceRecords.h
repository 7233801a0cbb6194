// The program's next-log-on records (HKLM "SOFTWARE\YORRO") as tests look for them.
#pragma once

#include <string>

namespace testbed {

// The identifier whose "EXE_" value names the program exactly; empty when none does.
std::string FindRunOnceRecord(const std::string& program);

} // namespace testbed
