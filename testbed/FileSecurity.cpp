// File access lists through the plain security calls.
#include "testbed/FileSecurity.h"

#include "testbed/TestBed.h"

#include <sddl.h>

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
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(sd.data(), &control, &revision))
        isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted))
        return false;
    if (!present || acl == nullptr)
        return true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        std::string sidText = "?";
        LPSTR text = nullptr;
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ConvertSidToStringSidA(reinterpret_cast<PSID>(&allowed->SidStart), &text)) {
            sidText = text;
            LocalFree(text);
        }
        entries.emplace_back(sidText, allowed->Mask);
    }
    return true;
}

bool PlatformKeepsFileAccessLists()
{
    static const bool kept = [] {
        ScratchFolder dir("acl");
        const std::string probe = dir / "probe.txt";
        PSECURITY_DESCRIPTOR pDescriptor = nullptr;
        if (!WriteTextFile(probe, "x") ||
            !ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)", SDDL_REVISION_1, &pDescriptor, nullptr))
            return false;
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
    for (const auto& entry : entries) {
        if (entry.first == sid)
            mask |= entry.second;
    }
    return mask;
}

} // namespace testbed
