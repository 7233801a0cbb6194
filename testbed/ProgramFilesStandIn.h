// Program Files folders of a test's own: the guards that never remove a Program Files folder can
// only be seen failing on a folder that can become empty, which the system's never does.
#pragma once

#include "foundation/files/RemovalGuards.h"

#include <string>
#include <vector>

namespace testbed {

// While the object lives, the product takes the given folder (spelt as given) as the one Program
// Files folder, with no protected folders; the registry's are back afterwards.
class ScratchProgramFiles {
public:
    explicit ScratchProgramFiles(const std::string& folder);
    // Both Program Files folders of 64-bit Windows, in that order.
    ScratchProgramFiles(const std::string& folder, const std::string& x86Folder);
    ~ScratchProgramFiles();
    ScratchProgramFiles(const ScratchProgramFiles&) = delete;
    ScratchProgramFiles& operator=(const ScratchProgramFiles&) = delete;

private:
    PROGRAM_FILES_READER m_pfnPrevious;
};

} // namespace testbed
