// Creation of folders that only administrators and the system can reach, and the checks that an
// existing one is still such a folder.
#include "foundation/files/AdminOnlyFolder.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/LinkChecks.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

namespace {

TRUSTED_OWNER_TEST g_pfnTrustedOwnerTest = HasTrustedOwner;
LONG g_nFolderCounter = 0;

// This run's own account, or the owner its token gives the objects it creates: no other account
// can make either the owner of what it creates.
BOOL IsOwnAccount(PSID pOwner)
{
    HANDLE hRawToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hRawToken))
        return FALSE;
    CKernelHandle hToken(hRawToken);
    for (TOKEN_INFORMATION_CLASS infoClass : {TokenUser, TokenOwner}) {
        DWORD cbNeeded = 0;
        GetTokenInformation(hToken.Get(), infoClass, NULL, 0, &cbNeeded);
        if (cbNeeded == 0)
            continue;
        std::vector<BYTE> buffer(cbNeeded);
        if (!GetTokenInformation(hToken.Get(), infoClass, buffer.data(), cbNeeded, &cbNeeded))
            continue;
        PSID pSid = infoClass == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        if (pSid != NULL && EqualSid(pSid, pOwner))
            return TRUE;
    }
    return FALSE;
}

// TRUE when the platform opens a reparse point at the path as itself: the handle shows what the
// path shows. Where it follows links even then, a rename or deletion by name reaches the target.
BOOL OpensLinkItself(LPCSTR pszPath)
{
    CKernelHandle hLink(CreateFileA(pszPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    BY_HANDLE_FILE_INFORMATION info = {};
    return hLink.IsValid() && GetFileInformationByHandle(hLink.Get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Renames the folder (or whatever stands at its name) out of the way. A reparse point is renamed
// itself, never what it names; where the platform cannot reach the link itself, it stays and the
// answer is FALSE.
BOOL MoveAway(LPCSTR pszFolder)
{
    if (IsReparsePointPath(pszFolder) && !OpensLinkItself(pszFolder))
        return FALSE;
    for (int nTry = 0; nTry < ADMIN_ONLY_FOLDER_NAME_TRIES; ++nTry) {
        char szAway[MAX_PATH];
        int n = _snprintf(szAway, MAX_PATH, "%s" UNTRUSTED_FOLDER_SUFFIX "%lu-%lu", pszFolder, GetTickCount(),
                          static_cast<unsigned long>(InterlockedIncrement(&g_nFolderCounter)));
        if (n <= 0 || n >= MAX_PATH)
            return FALSE;
        if (MoveFileExA(pszFolder, szAway, 0))
            return TRUE;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL IsUsable(LPCSTR pszFolder, LPCSTR pszPathInside)
{
    DWORD dwAttributes = GetFileAttributesA(pszFolder);
    if ((dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    if (!g_pfnTrustedOwnerTest(pszFolder))
        return FALSE;
    return pszPathInside == NULL || !HasReparsePointBelow(pszFolder, pszPathInside);
}

} // namespace

CAdminOnlySecurity::CAdminOnlySecurity(LPCSTR pszSddl) : m_pDescriptor(NULL)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(pszSddl, SDDL_REVISION_1, &m_pDescriptor, NULL))
        m_pDescriptor = NULL;
}

CAdminOnlySecurity::~CAdminOnlySecurity()
{
    if (m_pDescriptor != NULL)
        LocalFree(m_pDescriptor);
}

BOOL CreateAdminOnlyFolder(LPCSTR pszFolder)
{
    CAdminOnlySecurity security;
    if (security.Get() == NULL)
        return FALSE;
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = security.Get();
    sa.bInheritHandle = FALSE;
    // CreateDirectory fails with ERROR_ALREADY_EXISTS for a folder that is there: a folder made
    // by someone else beforehand is never taken over.
    return CreateDirectoryA(pszFolder, &sa);
}

BOOL CreateUniqueAdminOnlyFolder(LPCSTR pszParent, LPCSTR pszPrefix, CString& csFolder)
{
    CString csParent(pszParent != NULL ? pszParent : "");
    csParent.TrimRight('\\');
    if (csParent.IsEmpty())
        return FALSE;
    for (int nTry = 0; nTry < ADMIN_ONLY_FOLDER_NAME_TRIES; ++nTry) {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        CString csName;
        csName.Format("%s%lx%lx%lx", pszPrefix != NULL ? pszPrefix : "", GetCurrentProcessId(),
                      static_cast<unsigned long>(counter.LowPart ^ GetTickCount()),
                      static_cast<unsigned long>(InterlockedIncrement(&g_nFolderCounter)));
        CString csCandidate = csParent + "\\" + csName;
        if (csCandidate.GetLength() >= MAX_PATH)
            return FALSE;
        if (CreateAdminOnlyFolder(csCandidate)) {
            csFolder = csCandidate;
            return TRUE;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL IsTrustedOwnerSid(PSID pOwner)
{
    if (pOwner == NULL || !IsValidSid(pOwner))
        return FALSE;
    return IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) || IsWellKnownSid(pOwner, WinLocalSystemSid) ||
           IsOwnAccount(pOwner);
}

BOOL HasTrustedOwner(LPCSTR pszPath)
{
    PSID pOwner = NULL;
    PSECURITY_DESCRIPTOR pDescriptor = NULL;
    if (GetNamedSecurityInfoA(pszPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, NULL, NULL, NULL,
                              &pDescriptor) != ERROR_SUCCESS)
        return FALSE;
    BOOL bTrusted = IsTrustedOwnerSid(pOwner);
    LocalFree(pDescriptor);
    return bTrusted;
}

TRUSTED_OWNER_TEST SetTrustedOwnerTest(TRUSTED_OWNER_TEST pfnTest)
{
    TRUSTED_OWNER_TEST pfnPrevious = g_pfnTrustedOwnerTest;
    g_pfnTrustedOwnerTest = pfnTest != NULL ? pfnTest : HasTrustedOwner;
    return pfnPrevious;
}

BOOL SecureAdminOnlyFolder(LPCSTR pszFolder, LPCSTR pszPathInside)
{
    if (pszFolder == NULL || *pszFolder == '\0')
        return FALSE;
    // A few rounds: another run may create the folder between the look and the creation.
    for (int nRound = 0; nRound < 3; ++nRound) {
        if (GetFileAttributesA(pszFolder) == INVALID_FILE_ATTRIBUTES) {
            if (CreateAdminOnlyFolder(pszFolder))
                return TRUE;
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                return FALSE;
            continue;
        }
        if (IsUsable(pszFolder, pszPathInside))
            return TRUE;
        if (!MoveAway(pszFolder))
            return FALSE;
    }
    return FALSE;
}

BOOL IsOwnedByTrustedOwner(LPCSTR pszPath)
{
    return g_pfnTrustedOwnerTest(pszPath);
}
