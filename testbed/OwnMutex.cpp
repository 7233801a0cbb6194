// A named mutex owned as this process's account owns what it creates.
#include "testbed/OwnMutex.h"

#include <sddl.h>

namespace testbed {

HANDLE CreateOwnMutex(const std::string& name)
{
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;WD)", SDDL_REVISION_1, &pSD, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), pSD, FALSE};
    HANDLE hMutex = CreateMutexA(&sa, FALSE, name.c_str());
    LocalFree(pSD);
    return hMutex;
}

} // namespace testbed
