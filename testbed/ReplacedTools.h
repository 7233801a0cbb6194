// System tools that Wine has but only pretends to run (PowerShell and dism exit 0 doing nothing,
// schtasks lacks /Query) or lacks (pnputil): the recorder takes their place in the native system
// folder for as long as the object lives, so that a test sees each command. Only in the private
// prefix of the tests that replace system tools (tests/CMakeLists.txt), as every other test of a
// shared prefix would meet the recorder too; elsewhere nothing is changed and the object is not
// ready.
#pragma once

#include <string>
#include <vector>

namespace testbed {

// The private prefix of the tests that replace system tools.
inline constexpr const char* TOOLS_PREFIX = "win64-win10.tools";

class ScopedToolReplacement {
public:
    // Tools by their path below the native system folder ("dism.exe",
    // "WindowsPowerShell\v1.0\powershell.exe"): a tool that is there is kept aside, one that is
    // missing is simply put there (its folder made), and the prefix's override makes Wine start
    // the file and not its own build of the tool. All of it is undone when the object goes.
    explicit ScopedToolReplacement(const std::vector<std::string>& tools);
    ~ScopedToolReplacement();
    ScopedToolReplacement(const ScopedToolReplacement&) = delete;
    ScopedToolReplacement& operator=(const ScopedToolReplacement&) = delete;

    // TRUE when every tool is the recorder now (never outside TOOLS_PREFIX).
    bool Ready() const { return m_bReady; }

private:
    struct Replaced {
        std::string path;      // the tool's file
        std::string module;    // its name without extension, as the override names it
        bool bHadOverride;
        std::string override;  // the override it had
    };
    std::vector<Replaced> m_replaced;
    bool m_bReady = false;
};

} // namespace testbed
