// Access lists through the plain security calls, for every kind of object the tests look at.
#include "testbed/AccessLists.h"

#include <aclapi.h>
#include <sddl.h>

namespace testbed {

// Copies the list out as text and masks, so the entries stay valid after the descriptor is freed.
// A failure part way returns false with the entries read so far still in the vector.
bool ReadAccessList(PSECURITY_DESCRIPTOR sd, std::vector<AccessEntry>& entries, bool* isProtected)
{
    entries.clear();
    if (isProtected != nullptr) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        *isProtected = GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted))
        return false;
    // A missing list and a null one succeed with no entries, just as an empty list does.
    if (!present || acl == nullptr)
        return true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            return false;
        // SidStart is the first part of the SID stored inside the entry, so its address serves as
        // the SID pointer.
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

bool ReadObjectAccessList(HANDLE handle, std::vector<AccessEntry>& entries)
{
    entries.clear();
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The system allocates the descriptor here, and it must be released with LocalFree after the
    // entries are copied.
    if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &sd) != ERROR_SUCCESS)
        return false;
    bool read = ReadAccessList(sd, entries);
    LocalFree(sd);
    return read;
}

} // namespace testbed
