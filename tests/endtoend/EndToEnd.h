// What the end-to-end tests share: the built program, and looking for texts in its log.
#pragma once

#include "testbed/RunLog.h"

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

inline bool HasText(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines)
        if (testbed::LogText(line).find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace endtoend
