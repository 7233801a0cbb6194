// A named mutex made the way this process's own programs make their objects, for tests that need a
// marker this process's account holds.
#pragma once

#include <windows.h>
#include <string>

namespace testbed {

// The mutex of that name, not owned, with an access list for everyone and no owner in its
// descriptor: the object gets the owner this process gives what it creates. Wine gives a mutex
// created with no descriptor at all no owner (Windows gives it that same one), and an object
// without an owner is believed by nobody. NULL on failure; close it with CloseHandle.
HANDLE CreateOwnMutex(const std::string& name);

} // namespace testbed
