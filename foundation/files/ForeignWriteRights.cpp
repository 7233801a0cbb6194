// The access-list half of an administrators-only tree: nobody but a trusted owner may write.
#include "foundation/files/ForeignWriteRights.h"

#include "foundation/files/AdminOnlyFolder.h"

#include <aclapi.h>

namespace {

// Rights that change the object itself or a name it holds.
const ACCESS_MASK CHANGE_RIGHTS = DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
// Rights that write into the object: data, appended data, new files and folders in a folder,
// attributes and extended attributes.
const ACCESS_MASK WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE;

DWORD ReadAccessListOfFile(LPCSTR pszPath, PSECURITY_DESCRIPTOR* ppDescriptor)
{
    return GetNamedSecurityInfoA(pszPath, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, NULL, NULL,
                                 ppDescriptor);
}

ACCESS_LIST_READER g_pfnAccessListReader = ReadAccessListOfFile;

// FALSE when one entry of the list gives a right of the mask to someone untrusted.
BOOL GrantsOnlyTrusted(PACL pAcl, ACCESS_MASK refused)
{
    for (DWORD i = 0; i < pAcl->AceCount; ++i) {
        LPVOID pAce = NULL;
        if (!GetAce(pAcl, i, &pAce))
            return FALSE;
        const ACE_HEADER* pHeader = static_cast<const ACE_HEADER*>(pAce);
        if ((pHeader->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        switch (pHeader->AceType) {
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            // A denial takes nothing away from what is checked here.
            continue;
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // Both kinds lay out mask and SID alike.
            const ACCESS_ALLOWED_ACE* pAllowed = static_cast<const ACCESS_ALLOWED_ACE*>(pAce);
            if ((pAllowed->Mask & refused) != 0 &&
                !IsTrustedOwnerSid(reinterpret_cast<PSID>(const_cast<DWORD*>(&pAllowed->SidStart))))
                return FALSE;
            continue;
        }
        default:
            // An allow entry of another kind (object, compound): not understood, not trusted.
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

BOOL HasNoForeignWriteRight(LPCSTR pszPath, FOREIGN_WRITE_SCOPE scope)
{
    PSECURITY_DESCRIPTOR pDescriptor = NULL;
    if (pszPath == NULL || g_pfnAccessListReader(pszPath, &pDescriptor) != ERROR_SUCCESS || pDescriptor == NULL)
        return FALSE;
    BOOL bPresent = FALSE;
    BOOL bDefaulted = FALSE;
    PACL pAcl = NULL;
    const ACCESS_MASK refused = scope == FOREIGN_WRITE_ANY ? CHANGE_RIGHTS | WRITE_RIGHTS : CHANGE_RIGHTS;
    // No list lets everyone do everything.
    const BOOL bOnlyTrusted = GetSecurityDescriptorDacl(pDescriptor, &bPresent, &pAcl, &bDefaulted) && bPresent &&
                              pAcl != NULL && GrantsOnlyTrusted(pAcl, refused);
    LocalFree(pDescriptor);
    return bOnlyTrusted;
}

ACCESS_LIST_READER SetAccessListReader(ACCESS_LIST_READER pfnReader)
{
    ACCESS_LIST_READER pfnPrevious = g_pfnAccessListReader;
    g_pfnAccessListReader = pfnReader != NULL ? pfnReader : ReadAccessListOfFile;
    return pfnPrevious;
}
