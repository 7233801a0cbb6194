// Access lists the product reads for chosen paths, where the platform keeps none of its own on
// files (Wine derives a list from the file's mode): the lists Windows gives a folder that inherits
// from its parent can then be put in front of the checks.
#pragma once

#include "foundation/files/ForeignWriteRights.h"

#include <map>
#include <string>

namespace testbed {

// While it lives, the product's access-list reader answers the list in SDDL for each path named
// (the case of the path does not matter) and the platform's own list for any other.
class PretendedAccessLists {
public:
    explicit PretendedAccessLists(const std::map<std::string, std::string>& sddlByPath);
    ~PretendedAccessLists();
    PretendedAccessLists(const PretendedAccessLists&) = delete;
    PretendedAccessLists& operator=(const PretendedAccessLists&) = delete;

private:
    ACCESS_LIST_READER m_pfnPrevious;
};

} // namespace testbed
