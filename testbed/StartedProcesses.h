// The processes a test's action starts, directly or through the programs it starts: a negative
// check ("no start too many") waits, with a bound, until every one of them has ended, after which
// nothing more can show up, instead of sleeping a fixed time.
#pragma once

#include <windows.h>

#include <set>
#include <vector>

namespace testbed {

// The processes the given one started that still run.
std::vector<DWORD> ChildProcessesOf(DWORD dwParent);

class StartedProcesses {
public:
    // Notes the processes that run now; only processes started later count.
    StartedProcesses();

    // Waits until no process started since the object was made, by this process or one of those
    // it started, still runs. False when some still run after dwBoundMs.
    bool WaitAllEnded(DWORD dwBoundMs = 30000) const;

private:
    std::set<DWORD> m_before;
};

} // namespace testbed
