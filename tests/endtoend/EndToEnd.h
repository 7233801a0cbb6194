// What the end-to-end tests share: the built program, and looking for texts in its log.
#pragma once

#include "testbed/FakeDeviceApi.h"
#include "testbed/RunLog.h"
#include "testbed/SharedStateLock.h"

#include <string>
#include <vector>

namespace endtoend {

// The build's Setup.exe as Wine sees it (the Linux file system is drive Z:).
inline std::string BuiltSetupExe()
{
    std::string path = "Z:" + std::string(SETUP_EXE_PATH);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Held while the program runs: only one run at a time (two would be root and child), and no test
// sets the abort request meanwhile (a root run collects and deletes the key that holds it).
struct SetupRunLocks {
    testbed::SharedStateLock run{"SetupRun"};
    testbed::AbortRequestKeyLock abortKey;
};

inline bool HasText(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines)
        if (testbed::LogText(line).find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace endtoend
