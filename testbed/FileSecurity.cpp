// File access lists through the plain security calls.
#include "testbed/FileSecurity.h"

#include "testbed/AccessLists.h"

namespace testbed {

bool GetFileDacl(const std::string& path, std::vector<std::pair<std::string, DWORD>>& entries, bool& isProtected)
{
    entries.clear();
    isProtected = false;
    DWORD size = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> sd(size);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size))
        return false;
    return ReadAccessList(sd.data(), entries, &isProtected);
}

} // namespace testbed
