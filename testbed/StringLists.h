// The framework's string list as a vector, so tests compare a whole list in one expectation.
#pragma once

#include "framework/CStringList.h"

#include <string>
#include <vector>

namespace testbed {

// The list's texts from head to tail.
std::vector<std::string> ListItems(const CStringList& list);

} // namespace testbed
