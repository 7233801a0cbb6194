/*
 * Walks a CStringList by POSITION from its head and copies each text into a vector.
 */
#include "testbed/StringLists.h"

namespace testbed {

std::vector<std::string> ListItems(const CStringList& list)
{
    std::vector<std::string> items;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        items.push_back(list.GetNext(pos).GetString());
    return items;
}

} // namespace testbed
