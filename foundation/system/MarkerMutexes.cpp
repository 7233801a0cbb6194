// Marker mutexes: created with an access list that lets everyone verify them, believed on their owner.
#include "foundation/system/MarkerMutexes.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

// The owner this process gives the objects it creates. Its user alone is not enough: an elevated
// run's user also runs unelevated programs, and those must not pass for the run.
BOOL IsOwnObjectsOwner(PSID pSid)
{
    HANDLE hRawToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hRawToken))
        return FALSE;
    CKernelHandle token(hRawToken);
    DWORD cbNeeded = 0;
    GetTokenInformation(token.Get(), TokenOwner, NULL, 0, &cbNeeded);
    if (cbNeeded == 0)
        return FALSE;
    std::vector<BYTE> buffer(cbNeeded);
    if (!GetTokenInformation(token.Get(), TokenOwner, buffer.data(), cbNeeded, &cbNeeded))
        return FALSE;
    PSID pOwner = reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    return pOwner != NULL && EqualSid(pSid, pOwner);
}

BOOL IsTrustedOwner(PSID pOwner)
{
    if (pOwner == NULL || !IsValidSid(pOwner))
        return FALSE;
    return IsWellKnownSid(pOwner, WinLocalSystemSid) || IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) ||
           IsOwnObjectsOwner(pOwner);
}

// The trust of an open mutex (the handle may read its owner).
MARKER_MUTEX_TRUST TrustOfOpenMutex(HANDLE hMutex)
{
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    DWORD dwResult = GetSecurityInfo(hMutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr, nullptr,
                                     nullptr, &pSD);
    CLocalMemory sd(pSD);
    if (dwResult != ERROR_SUCCESS || pOwner == nullptr)
        return MARKER_MUTEX_UNREADABLE;
    return IsTrustedOwner(pOwner) ? MARKER_MUTEX_TRUSTED : MARKER_MUTEX_FOREIGN_OWNER;
}

} // namespace

MARKER_MUTEX_TRUST GetMarkerMutexTrust(LPCSTR pszName)
{
    CKernelHandle mutex(OpenMutexA(READ_CONTROL, FALSE, pszName));
    if (!mutex.IsValid()) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return MARKER_MUTEX_NOT_FOUND;
        case ERROR_INVALID_HANDLE:
            return MARKER_MUTEX_OTHER_KIND;
        default:
            // The genuine marker lets everyone read it: one that does not is not ours.
            return MARKER_MUTEX_ACCESS_DENIED;
        }
    }
    return TrustOfOpenMutex(mutex.Get());
}

BOOL IsMarkerMutexTrusted(LPCSTR pszName)
{
    return GetMarkerMutexTrust(pszName) == MARKER_MUTEX_TRUSTED;
}

BOOL IsMarkerMutexPresent(LPCSTR pszName)
{
    const MARKER_MUTEX_TRUST eTrust = GetMarkerMutexTrust(pszName);
    if (eTrust == MARKER_MUTEX_TRUSTED)
        return TRUE;
    if (eTrust != MARKER_MUTEX_NOT_FOUND) {
        LOG_SCOPE("IsMarkerMutexPresent : pszName = %s", pszName);
        _log.Failure("Untrusted Mutex - %s : %s: passed over", pszName, MarkerMutexTrustReason(eTrust));
    }
    return FALSE;
}

LPCSTR MarkerMutexTrustReason(MARKER_MUTEX_TRUST eTrust)
{
    switch (eTrust) {
    case MARKER_MUTEX_ACCESS_DENIED:
        return "its access list refuses it to be verified";
    case MARKER_MUTEX_OTHER_KIND:
        return "the name is held by an object of another kind";
    case MARKER_MUTEX_FOREIGN_OWNER:
        return "it is owned by another account";
    case MARKER_MUTEX_UNREADABLE:
        return "its owner cannot be read";
    default:
        return "";
    }
}

PSECURITY_DESCRIPTOR CreateMarkerMutexSecurityDescriptor()
{
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(MARKER_MUTEX_SDDL, SDDL_REVISION_1, &pSD, nullptr))
        return nullptr;
    return pSD;
}

HANDLE CreateMarkerMutex(LPCSTR pszName, MARKER_MUTEX_TRUST& eFound)
{
    eFound = MARKER_MUTEX_NOT_FOUND;
    CLocalMemory sd(CreateMarkerMutexSecurityDescriptor());
    if (!sd.IsValid())
        return NULL;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd.Get(), FALSE};
    HANDLE hMutex = CreateMutexA(&sa, FALSE, pszName);
    const DWORD dwError = GetLastError();
    if (hMutex == NULL) {
        // A name held by an event or a section answers "invalid handle"; one whose mutex refuses
        // us, "access denied".
        eFound = dwError == ERROR_INVALID_HANDLE  ? MARKER_MUTEX_OTHER_KIND
                 : dwError == ERROR_ACCESS_DENIED ? MARKER_MUTEX_ACCESS_DENIED
                                                  : MARKER_MUTEX_NOT_FOUND;
        SetLastError(dwError);
        return NULL;
    }
    // Judged through our own handle: the name may change hands meanwhile, the object may not.
    if (dwError == ERROR_ALREADY_EXISTS)
        eFound = TrustOfOpenMutex(hMutex);
    return hMutex;
}
