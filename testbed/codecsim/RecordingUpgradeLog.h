// The firmware front end's log for tests: every line with its kind and depth.
#pragma once

#include "firmware/frontend/IUpgradeFWLog.h"

#include <string>
#include <vector>

namespace codecsim {

struct UpgradeLogLine {
    char kind;  // 'E' entry, 'F' failure, 'X' exit
    int depth;
    std::string text;
};

class RecordingUpgradeLog : public IUpgradeFWLog {
public:
    void Entry(const char* text) override { lines.push_back({'E', depth++, text}); }
    void Failure(const char* text) override { lines.push_back({'F', depth, text}); }
    void Exit(const char* text) override { lines.push_back({'X', --depth, text}); }

    std::vector<std::string> Failures() const
    {
        std::vector<std::string> failures;
        for (const UpgradeLogLine& line : lines)
            if (line.kind == 'F')
                failures.push_back(line.text);
        return failures;
    }

    std::vector<UpgradeLogLine> lines;
    int depth = 0;
};

} // namespace codecsim
