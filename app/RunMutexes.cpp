// Root and child instances through named mutexes with an explicit access list.
#include "app/RunMutexes.h"

#include "foundation/core/OwnedHandles.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// SYSTEM and Administrators: all access; World: SYNCHRONIZE only.
const char kRunMutexSddl[] = "D:(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00100000;;;WD)";

const RUN_MUTEX_NAMES kRunMutexNames = {ROOT_MUTEX_NAME, ROOT_NO_RQI_MUTEX_NAME, COINST_MUTEX_NAME};

// The name without its "Global\" namespace, as the start-up messages name it.
CString ShortName(LPCSTR pszName)
{
    // For "Global\X" the last backslash is at 6 and Mid(7) gives "X". Without a backslash
    // ReverseFind gives -1, so Mid(0) returns the whole name.
    CString csName(pszName);
    int nSlash = csName.ReverseFind('\\');
    return csName.Mid(nSlash + 1);
}

BOOL IsTokenUser(PSID pSid)
{
    HANDLE hToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return FALSE;
    CKernelHandle token(hToken);
    // Room for the token structure and the SID it points to, which lies in this same buffer; each
    // SID must therefore be compared before the next query overwrites it.
    BYTE buffer[256];
    DWORD dwSize = 0;
    BOOL bRetVal = FALSE;
    if (GetTokenInformation(hToken, TokenUser, buffer, sizeof(buffer), &dwSize))
        bRetVal = EqualSid(pSid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    // The owner this account gives the objects it creates.
    if (!bRetVal && GetTokenInformation(hToken, TokenOwner, buffer, sizeof(buffer), &dwSize))
        bRetVal = EqualSid(pSid, reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
    return bRetVal;
}

BOOL IsTrustedOwner(PSID pOwner)
{
    if (!IsValidSid(pOwner))
        return FALSE;
    return IsWellKnownSid(pOwner, WinLocalSystemSid) || IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) ||
           IsTokenUser(pOwner);
}

HANDLE CreateRunMutex(LPCSTR pszName)
{
    CLocalMemory sd(CreateRunMutexSecurityDescriptor());
    // Stop here on failure: with a NULL descriptor in sa, Windows would create the mutex with the
    // default access list instead.
    if (!sd.IsValid())
        return NULL;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd.Get(), FALSE};
    // Created unowned, since the other instances look only for the name. GetLastError must be read
    // before any other call can change it.
    HANDLE hMutex = CreateMutexA(&sa, FALSE, pszName);
    // Someone made it between our open and our create: not ours to count on.
    if (hMutex != NULL && GetLastError() == ERROR_ALREADY_EXISTS && IsRunMutexTrusted(pszName)) {
        CloseHandle(hMutex);
        hMutex = NULL;
    }
    return hMutex;
}

} // namespace

const RUN_MUTEX_NAMES& GetRunMutexNames()
{
    return kRunMutexNames;
}

// The caller owns the result and must release it with LocalFree; nullptr means the conversion
// failed.
PSECURITY_DESCRIPTOR CreateRunMutexSecurityDescriptor()
{
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kRunMutexSddl, SDDL_REVISION_1, &pSD, nullptr))
        return nullptr;
    return pSD;
}

BOOL IsRunMutexTrusted(LPCSTR pszName)
{
    // Reading the owner needs READ_CONTROL, which the access list above does not grant to World.
    CKernelHandle mutex(OpenMutexA(SYNCHRONIZE | READ_CONTROL, FALSE, pszName));
    if (!mutex.IsValid())
        return GetLastError() == ERROR_ACCESS_DENIED;
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    DWORD dwResult = GetSecurityInfo(mutex.Get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr,
                                     nullptr, nullptr, &pSD);
    // pOwner points into this descriptor, so sd has to live until IsTrustedOwner has returned.
    CLocalMemory sd(pSD);
    // Without a recorded owner there is nothing to hold against the mutex.
    if (dwResult != ERROR_SUCCESS || pOwner == nullptr)
        return TRUE;
    return IsTrustedOwner(pOwner);
}

void OpenRunMutexes(const RUN_MUTEX_NAMES& names, RUN_MUTEX_STATE* pState)
{
    // SYNCHRONIZE is all that World is granted, so asking for more would hide a running root from
    // ordinary accounts.
    HANDLE hExisting = OpenMutexA(SYNCHRONIZE, FALSE, names.pszRoot);
    if (hExisting == NULL) {
        // Set before the attempt, so the message stands even when hRootMutex ends up NULL.
        pState->csRootMessage = "CreateMutex - " + ShortName(names.pszRoot);
        pState->hRootMutex = CreateRunMutex(names.pszRoot);
    } else if (!IsRunMutexTrusted(names.pszRoot)) {
        pState->csRootMessage = "Untrusted Mutex - " + ShortName(names.pszRoot);
        // Keeping the handle makes hRootMutex non-NULL, so this instance carries on as a root.
        pState->hRootMutex = hExisting;
    } else {
        // A child: hRootMutex stays as the caller set it, so pState must come in with it NULL.
        CloseHandle(hExisting);
    }

    HANDLE hCoInst = OpenMutexA(SYNCHRONIZE, FALSE, names.pszCoInst);
    if (hCoInst != NULL) {
        CloseHandle(hCoInst);
        pState->csCoInstMessage = "Found Mutex - " + ShortName(names.pszCoInst);
        pState->bCoInstRunning = TRUE;
    } else if (pState->hRootMutex != NULL) {
        pState->csNoRQIMessage = "CreateMutex - " + ShortName(names.pszRootNoRQI);
        pState->hRootNoRQIMutex = CreateRunMutex(names.pszRootNoRQI);
    }
}
