// The prerequisite stand-in's record and writes.
#include "testbed/PrerequisiteRecord.h"

#include "testbed/RunLog.h"

#include <windows.h>


namespace testbed {

PrerequisiteRecord::PrerequisiteRecord(const std::string& writes) : m_path(m_folder / "record.txt")
{
    SetEnvironmentVariableA("TESTBED_PREREQ_RECORD", m_path.c_str());
    SetEnvironmentVariableA("TESTBED_PREREQ_WRITES", writes.empty() ? nullptr : writes.c_str());
}

PrerequisiteRecord::~PrerequisiteRecord()
{
    SetEnvironmentVariableA("TESTBED_PREREQ_RECORD", nullptr);
    SetEnvironmentVariableA("TESTBED_PREREQ_WRITES", nullptr);
    SetEnvironmentVariableA("TESTBED_PREREQ_LINGER", nullptr);
}

void PrerequisiteRecord::LeaveProcessBehind(const std::string& fileName, unsigned long ms)
{
    SetEnvironmentVariableA("TESTBED_PREREQ_LINGER", (fileName + "|" + std::to_string(ms)).c_str());
}

std::vector<std::string> PrerequisiteRecord::Lines() const
{
    // The stand-in ends each line with CR LF, as the run log does.
    return ReadLogLines(m_path);
}

} // namespace testbed
