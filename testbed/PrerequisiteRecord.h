// The prerequisite packages' stand-in (testbed/prerequisites): its runs' record and the values
// its runs write, through the environment of this process and its children.
#pragma once

#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace testbed {

inline constexpr const char* PREREQUISITE_STAND_IN = "PrerequisiteStandIn.exe";

class PrerequisiteRecord {
public:
    // writes: "<file name>|<HKLM key>|<value>|DWORD:<n> or SZ:<text>" entries separated by ";".
    explicit PrerequisiteRecord(const std::string& writes = std::string());
    ~PrerequisiteRecord();
    PrerequisiteRecord(const PrerequisiteRecord&) = delete;
    PrerequisiteRecord& operator=(const PrerequisiteRecord&) = delete;

    // "<file name> <arguments>" per run, in order.
    std::vector<std::string> Lines() const;
    // A run of that file name leaves a process that holds its current folder and its own file for
    // ms milliseconds (real time) after the run ended.
    void LeaveProcessBehind(const std::string& fileName, unsigned long ms);

private:
    ScratchFolder m_folder{"prereq"};
    std::string m_path;
};

} // namespace testbed
