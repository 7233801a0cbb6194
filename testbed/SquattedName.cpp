// A kernel-object name taken first by another account.
#include "testbed/SquattedName.h"

#include <sddl.h>

namespace testbed {

// Takes a kernel-object name by creating an event or a mutex under it and keeps the handle until
// destruction; a descriptor that cannot be parsed leaves the handle null.
SquattedName::SquattedName(const std::string& name, const char* pszSddl)
{
    if (pszSddl == nullptr) {
        m_h = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        return;
    }
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(pszSddl, SDDL_REVISION_1, &pSD, nullptr))
        return;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), pSD, FALSE};
    m_h = CreateMutexA(&sa, FALSE, name.c_str());
    LocalFree(pSD);
}

SquattedName::~SquattedName()
{
    if (m_h != nullptr)
        CloseHandle(m_h);
}

} // namespace testbed
