// Root and child instances through named mutexes with an explicit access list.
#include "app/run/RunMutexes.h"

#include "foundation/core/OwnedHandles.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// SYSTEM and Administrators: all access; World: wait on it and read its owner and access list, so
// that every instance can verify the genuine object.
const char kRunMutexSddl[] = "D:(A;;0x001F0001;;;SY)(A;;0x001F0001;;;BA)(A;;0x00120000;;;WD)";

const RUN_MUTEX_NAMES kRunMutexNames = {ROOT_MUTEX_NAME, ROOT_NO_RQI_MUTEX_NAME, COINST_MUTEX_NAME};

// The name without its "Global\\" namespace, as the start-up messages name it.
CString ShortName(LPCSTR pszName)
{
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

// What an open of the name found out, in the words of the start-up message.
LPCSTR TrustReason(RUN_MUTEX_TRUST eTrust)
{
    switch (eTrust) {
    case RUN_MUTEX_ACCESS_DENIED:
        return "its access list refuses it to be verified";
    case RUN_MUTEX_OTHER_KIND:
        return "the name is held by an object of another kind";
    case RUN_MUTEX_FOREIGN_OWNER:
        return "it is owned by another account";
    case RUN_MUTEX_UNREADABLE:
        return "its owner cannot be read";
    default:
        return "";
    }
}

CString UntrustedMessage(LPCSTR pszName, RUN_MUTEX_TRUST eTrust)
{
    return "Untrusted Mutex - " + ShortName(pszName) + " : " + TrustReason(eTrust);
}

// The instance's own marker when the name is held by someone it cannot trust and cannot open for
// waiting: an unnamed mutex, so that the instance still knows itself the root.
HANDLE CreateOwnMarker()
{
    return CreateMutexA(NULL, FALSE, NULL);
}

// Creates the named mutex with the run's access list. When the name turns out to be held by another
// object (someone made it between our open and our create, or an object of another kind holds
// it), the handle is kept only when that object is not trusted, and eTrust says why.
HANDLE CreateRunMutex(LPCSTR pszName, RUN_MUTEX_TRUST& eTrust)
{
    eTrust = RUN_MUTEX_NOT_FOUND;
    CLocalMemory sd(CreateRunMutexSecurityDescriptor());
    if (!sd.IsValid())
        return NULL;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd.Get(), FALSE};
    HANDLE hMutex = CreateMutexA(&sa, FALSE, pszName);
    DWORD dwError = GetLastError();
    if (hMutex == NULL) {
        // A name held by an event or a section answers "invalid handle"; one whose mutex refuses
        // us, "access denied": either way not ours, and no sign of a root.
        eTrust = dwError == ERROR_INVALID_HANDLE ? RUN_MUTEX_OTHER_KIND
                 : dwError == ERROR_ACCESS_DENIED ? RUN_MUTEX_ACCESS_DENIED
                                                  : RUN_MUTEX_NOT_FOUND;
        return eTrust == RUN_MUTEX_NOT_FOUND ? NULL : CreateOwnMarker();
    }
    if (dwError == ERROR_ALREADY_EXISTS) {
        eTrust = GetRunMutexTrust(pszName);
        if (eTrust == RUN_MUTEX_TRUSTED) {
            CloseHandle(hMutex);
            hMutex = NULL;
        }
    }
    return hMutex;
}

} // namespace

const RUN_MUTEX_NAMES& GetRunMutexNames()
{
    return kRunMutexNames;
}

PSECURITY_DESCRIPTOR CreateRunMutexSecurityDescriptor()
{
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kRunMutexSddl, SDDL_REVISION_1, &pSD, nullptr))
        return nullptr;
    return pSD;
}

RUN_MUTEX_TRUST GetRunMutexTrust(LPCSTR pszName)
{
    CKernelHandle mutex(OpenMutexA(READ_CONTROL, FALSE, pszName));
    if (!mutex.IsValid()) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return RUN_MUTEX_NOT_FOUND;
        case ERROR_INVALID_HANDLE:
            return RUN_MUTEX_OTHER_KIND;
        default:
            // The genuine mutex lets everyone read it: one that does not is not ours.
            return RUN_MUTEX_ACCESS_DENIED;
        }
    }
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    DWORD dwResult = GetSecurityInfo(mutex.Get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr,
                                     nullptr, nullptr, &pSD);
    CLocalMemory sd(pSD);
    if (dwResult != ERROR_SUCCESS || pOwner == nullptr)
        return RUN_MUTEX_UNREADABLE;
    return IsTrustedOwner(pOwner) ? RUN_MUTEX_TRUSTED : RUN_MUTEX_FOREIGN_OWNER;
}

BOOL IsRunMutexTrusted(LPCSTR pszName)
{
    return GetRunMutexTrust(pszName) == RUN_MUTEX_TRUSTED;
}

void OpenRunMutexes(const RUN_MUTEX_NAMES& names, RUN_MUTEX_STATE* pState)
{
    RUN_MUTEX_TRUST eRoot = GetRunMutexTrust(names.pszRoot);
    if (eRoot == RUN_MUTEX_NOT_FOUND) {
        pState->hRootMutex = CreateRunMutex(names.pszRoot, eRoot);
        pState->csRootMessage = eRoot == RUN_MUTEX_NOT_FOUND ? "CreateMutex - " + ShortName(names.pszRoot)
                                                             : UntrustedMessage(names.pszRoot, eRoot);
    } else if (eRoot != RUN_MUTEX_TRUSTED) {
        // A squatter: this instance is the root all the same, marked by the squatter's object when
        // it can wait on it, else by a marker of its own.
        pState->csRootMessage = UntrustedMessage(names.pszRoot, eRoot);
        HANDLE hExisting = OpenMutexA(SYNCHRONIZE, FALSE, names.pszRoot);
        pState->hRootMutex = hExisting != NULL ? hExisting : CreateOwnMarker();
    }

    HANDLE hCoInst = OpenMutexA(SYNCHRONIZE, FALSE, names.pszCoInst);
    if (hCoInst != NULL) {
        CloseHandle(hCoInst);
        pState->csCoInstMessage = "Found Mutex - " + ShortName(names.pszCoInst);
        pState->bCoInstRunning = TRUE;
    } else if (pState->hRootMutex != NULL) {
        RUN_MUTEX_TRUST eNoRQI = RUN_MUTEX_NOT_FOUND;
        pState->hRootNoRQIMutex = CreateRunMutex(names.pszRootNoRQI, eNoRQI);
        pState->csNoRQIMessage = eNoRQI == RUN_MUTEX_NOT_FOUND ? "CreateMutex - " + ShortName(names.pszRootNoRQI)
                                                               : UntrustedMessage(names.pszRootNoRQI, eNoRQI);
    }
}
