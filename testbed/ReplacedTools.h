// System tools that Wine has but only pretends to run (PowerShell and dism exit 0 doing nothing,
// schtasks lacks /Query): the recorder takes their place in the native system folder for as long
// as the object lives, so that a test sees each command. Only for tests of a private prefix
// (tests/CMakeLists.txt), as every other test of the prefix would meet the recorder too.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// The private prefix of the tests that replace system tools.
inline constexpr const char* TOOLS_PREFIX = "win64-win10.tools";

class ScopedToolReplacement {
public:
    // Tools by their path below the native system folder ("dism.exe",
    // "WindowsPowerShell\v1.0\powershell.exe"); a tool that is missing is simply put there.
    explicit ScopedToolReplacement(const std::vector<std::string>& tools);
    ~ScopedToolReplacement();
    ScopedToolReplacement(const ScopedToolReplacement&) = delete;
    ScopedToolReplacement& operator=(const ScopedToolReplacement&) = delete;

    // TRUE when every tool is the recorder now.
    bool Ready() const { return m_bReady; }

private:
    std::vector<std::string> m_tools;
    bool m_bReady = true;
};

} // namespace testbed
