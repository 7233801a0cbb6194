// File access lists through the plain security calls.
#include "testbed/FileSecurity.h"

#include "testbed/AccessLists.h"
#include "testbed/TestBed.h"

#include <sddl.h>

namespace testbed {

bool GetFileDacl(const std::string& path, std::vector<std::pair<std::string, DWORD>>& entries, bool& isProtected)
{
    entries.clear();
    isProtected = false;
    DWORD size = 0;
    // Called without a buffer, this fails but puts the descriptor's byte count in size; a size
    // still 0 means there is nothing to read.
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> sd(size);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size))
        return false;
    return ReadAccessList(sd.data(), entries, &isProtected);
}

bool PlatformKeepsFileAccessLists()
{
    // The static runs the probe once in the process, and later calls return the stored answer.
    static const bool kept = [] {
        ScratchFolder dir("acl");
        const std::string probe = dir / "probe.txt";
        PSECURITY_DESCRIPTOR pDescriptor = nullptr;
        if (!WriteTextFile(probe, "x") ||
            !ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)", SDDL_REVISION_1, &pDescriptor, nullptr))
            return false;
        // The call's own result is not used: a platform may accept a list and not keep it, so the
        // protected flag found by reading the list back decides.
        SetFileSecurityA(probe.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, pDescriptor);
        LocalFree(pDescriptor);
        std::vector<std::pair<std::string, DWORD>> entries;
        bool isProtected = false;
        return GetFileDacl(probe, entries, isProtected) && isProtected;
    }();
    return kept;
}

DWORD AllowedMask(const std::vector<std::pair<std::string, DWORD>>& entries, const std::string& sid)
{
    DWORD mask = 0;
    // Several entries for one SID are combined: masks 0x1 and 0x2 give 0x3.
    for (const auto& entry : entries) {
        if (entry.first == sid)
            mask |= entry.second;
    }
    return mask;
}

} // namespace testbed
