// A kernel-object name that someone other than the product took first, for tests of the marker
// mutexes: any user may create an object of any name before the program does.
#pragma once

#include <windows.h>
#include <string>

namespace testbed {

// Another account (a standard user of the machine) owns it; everyone may do anything with it.
inline constexpr const char* OTHER_ACCOUNT_MUTEX_SDDL = "O:S-1-5-21-7-7-7-1001D:(A;;GA;;;WD)";

// A mutex of that name with that security descriptor, or, for a NULL descriptor, an event of that
// name; closed with the object.
class SquattedName {
public:
    explicit SquattedName(const std::string& name, const char* pszSddl = OTHER_ACCOUNT_MUTEX_SDDL);
    ~SquattedName();
    SquattedName(const SquattedName&) = delete;
    SquattedName& operator=(const SquattedName&) = delete;

    bool IsHeld() const { return m_h != nullptr; }

private:
    HANDLE m_h = nullptr;
};

} // namespace testbed
