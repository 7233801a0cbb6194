// A scratch folder taken for an administrators-only tree: the product's checks of such trees
// (foundation/files/AdminOnlyTree.h) can then be seen passing and failing in a test's own folders.
#pragma once

#include "foundation/files/AdminOnlyFolder.h"
#include "testbed/ProgramFilesStandIn.h"

#include <string>

namespace testbed {

// While it lives, the folder is taken for a Program Files folder whose every level administrators
// own (this platform may keep no owners), so a file below it may stand in for an installed one; a
// folder named "untrusted" below it is taken for one its user made.
class AdminOnlyStandIn {
public:
    explicit AdminOnlyStandIn(const std::string& folder, const std::string& untrusted = std::string());
    ~AdminOnlyStandIn();
    AdminOnlyStandIn(const AdminOnlyStandIn&) = delete;
    AdminOnlyStandIn& operator=(const AdminOnlyStandIn&) = delete;

private:
    ScratchProgramFiles m_programFiles;
    TRUSTED_OWNER_TEST m_pfnPrevious;
};

} // namespace testbed
