// For tests of code that makes tracked temporary folders: holds the "TrackedTemp" lock, notes the
// folders recorded before, and when it goes removes every folder recorded since, with its record.
#pragma once

#include "testbed/SharedStateLock.h"

#include <string>
#include <vector>

namespace testbed {

class TrackedTempSweep {
public:
    TrackedTempSweep();
    ~TrackedTempSweep();
    TrackedTempSweep(const TrackedTempSweep&) = delete;
    TrackedTempSweep& operator=(const TrackedTempSweep&) = delete;

    // The folders recorded since the object was made, in record order.
    std::vector<std::string> NewFolders() const;

private:
    SharedStateLock m_lock{"TrackedTemp"};
    std::vector<std::string> m_before;
};

// The recorded tracked temporary folders (value names of the record key, 64-bit view).
std::vector<std::string> RecordedTempFolders();

} // namespace testbed
