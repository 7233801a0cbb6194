// Creation of folders that only administrators and the system can reach, and the checks that an
// existing one is still such a folder.
#include "foundation/files/AdminOnlyFolder.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"

#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

TRUSTED_OWNER_TEST g_pfnTrustedOwnerTest = HasTrustedOwner;
LONG g_nFolderCounter = 0;

// The owner of this process's token and the one its token gives the objects it creates.
class CTokenOwners {
public:
    CTokenOwners()
    {
        HANDLE hRawToken = NULL;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hRawToken))
            return;
        CKernelHandle hToken(hRawToken);
        Read(hToken.Get(), TokenUser, m_user);
        Read(hToken.Get(), TokenOwner, m_owner);
    }
    PSID User() const { return m_user.empty() ? NULL : reinterpret_cast<const TOKEN_USER*>(m_user.data())->User.Sid; }
    PSID Owner() const { return m_owner.empty() ? NULL : reinterpret_cast<const TOKEN_OWNER*>(m_owner.data())->Owner; }

private:
    static void Read(HANDLE hToken, TOKEN_INFORMATION_CLASS infoClass, std::vector<BYTE>& buffer)
    {
        DWORD cbNeeded = 0;
        GetTokenInformation(hToken, infoClass, NULL, 0, &cbNeeded);
        buffer.resize(cbNeeded);
        if (cbNeeded == 0 || !GetTokenInformation(hToken, infoClass, buffer.data(), cbNeeded, &cbNeeded))
            buffer.clear();
    }
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_owner;
};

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

// TRUE when pszLevel names the folder pszFolder (however many backslashes end either).
BOOL IsSameFolder(const CString& csLevel, LPCSTR pszFolder)
{
    CString csA = csLevel;
    CString csB(pszFolder);
    csA.TrimRight('\\');
    csB.TrimRight('\\');
    return csA.CompareNoCase(csB) == 0;
}

// Gives the held folder the administrators-only list. Set on the handle itself, as the object's own
// descriptor: the folder it names cannot change in between, and no inherited entries are worked in
// from the folder above.
BOOL SetAdminOnlyList(HANDLE hFolder)
{
    CAdminOnlySecurity security;
    return security.Get() != NULL &&
           SetKernelObjectSecurity(hFolder, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   security.Get());
}

// An existing folder, held: its owner must be trusted; it gets the administrators-only list again
// (earlier builds made it with a list that let users create folders inside, and the parent's
// entries may have flowed in), and then every existing folder on the way to pszPathInside must be
// a real folder of a trusted owner, and the path itself no link. Those folders come from the same
// builds: each gets the list too, or the folder is not used.
BOOL IsUsableAsFound(const CHeldPath& held, LPCSTR pszFolder, LPCSTR pszPathInside)
{
    if (!g_pfnTrustedOwnerTest(pszFolder) || !SetAdminOnlyList(held.GetFolderHandle()))
        return FALSE;
    if (pszPathInside == NULL)
        return TRUE;
    if (HasReparsePointBelow(pszFolder, pszPathInside))
        return FALSE;
    CHeldPath inside;
    if (!inside.Hold(FolderOf(pszPathInside), HELD_PATH_AS_FAR_AS_EXISTS))
        return FALSE;
    for (int nDepth = held.GetDepth() + 1; nDepth <= inside.GetDepth(); ++nDepth) {
        const CString csLevel = inside.GetFolderAt(nDepth);
        if (!g_pfnTrustedOwnerTest(csLevel))
            return FALSE;
        // The walk above keeps every folder on the way in place while this one is opened again
        // with the right to change its list.
        CHeldPath level;
        if (!level.Hold(csLevel, HELD_PATH_MUST_EXIST, READ_CONTROL | WRITE_DAC) ||
            !SetAdminOnlyList(level.GetFolderHandle()))
            return FALSE;
    }
    return TRUE;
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
        // Drawn from the system's random generator: a name made of the time or the process id
        // can be made first by someone who watches the clock, so the step would fail.
        ULONG aulRandom[2] = {};
        if (!RtlGenRandom(aulRandom, sizeof(aulRandom))) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        CString csName;
        csName.Format("%s%08lx%08lx", pszPrefix != NULL ? pszPrefix : "", aulRandom[0], aulRandom[1]);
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

namespace {

// The Windows Modules Installer service's account ("NT SERVICE\TrustedInstaller"), which owns the
// Windows folder, Program Files and the system's own files: S-1-5-80 and the hash of its name.
BOOL IsTrustedInstallerSid(PSID pSid)
{
    static const DWORD TRUSTED_INSTALLER_RIDS[] = {SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044,
                                                   1853292631, 2271478464};
    const DWORD nRids = sizeof(TRUSTED_INSTALLER_RIDS) / sizeof(TRUSTED_INSTALLER_RIDS[0]);
    static const SID_IDENTIFIER_AUTHORITY NT_AUTHORITY = SECURITY_NT_AUTHORITY;
    if (*GetSidSubAuthorityCount(pSid) != nRids ||
        memcmp(GetSidIdentifierAuthority(pSid), &NT_AUTHORITY, sizeof(NT_AUTHORITY)) != 0)
        return FALSE;
    for (DWORD i = 0; i < nRids; ++i)
        if (*GetSidSubAuthority(pSid, i) != TRUSTED_INSTALLER_RIDS[i])
            return FALSE;
    return TRUE;
}

} // namespace

BOOL IsTrustedOwnerSidOfToken(PSID pOwner, PSID pTokenUser, PSID pTokenOwner)
{
    if (pOwner == NULL || !IsValidSid(pOwner))
        return FALSE;
    if (IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) || IsWellKnownSid(pOwner, WinLocalSystemSid) ||
        IsTrustedInstallerSid(pOwner))
        return TRUE;
    if (pTokenOwner != NULL && EqualSid(pOwner, pTokenOwner))
        return TRUE;
    // An elevated run gives what it creates to Administrators: what its own account owns was made
    // by that account unelevated, as any program the user runs could have made it.
    if (pTokenOwner != NULL && IsWellKnownSid(pTokenOwner, WinBuiltinAdministratorsSid))
        return FALSE;
    return pTokenUser != NULL && EqualSid(pOwner, pTokenUser);
}

BOOL IsTrustedOwnerSid(PSID pOwner)
{
    CTokenOwners token;
    return IsTrustedOwnerSidOfToken(pOwner, token.User(), token.Owner());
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
        {
            // Every folder from the drive down is held while it is looked at and its list is set.
            CHeldPath held;
            if (held.Hold(pszFolder, HELD_PATH_CREATE_ADMIN_ONLY, READ_CONTROL | WRITE_DAC)) {
                if (held.GetFirstCreatedDepth() >= 0 || IsUsableAsFound(held, pszFolder, pszPathInside))
                    return TRUE;
            } else if (!IsSameFolder(held.GetRefusedLevel(), pszFolder)) {
                return FALSE;
            }
        }
        // Our own hold would refuse the rename: it is let go first.
        if (!MoveAway(pszFolder))
            return FALSE;
    }
    return FALSE;
}

BOOL IsOwnedByTrustedOwner(LPCSTR pszPath)
{
    return g_pfnTrustedOwnerTest(pszPath);
}
