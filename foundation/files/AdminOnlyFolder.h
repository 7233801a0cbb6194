// Folders that only administrators and the system may read or write, created fresh, for copies
// of programs that later run with administrator rights: a folder that someone else could create
// first (or plant files in) must never be used.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The access list of such a folder: Administrators and SYSTEM have full access, passed on to
// everything inside; nothing is inherited from the parent folder.
#define ADMIN_ONLY_FOLDER_SDDL "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
// What a folder that fails the checks of SecureAdminOnlyFolder is renamed to: its name followed by
// this text and a number of its own.
#define UNTRUSTED_FOLDER_SUFFIX ".untrusted-"
// How often a fresh folder name is tried before giving up.
constexpr int ADMIN_ONLY_FOLDER_NAME_TRIES = 20;

// Creates the folder with that access list. FALSE when it already exists (whoever made it) or
// cannot be created; the last error then says why (ERROR_ALREADY_EXISTS, ...).
BOOL CreateAdminOnlyFolder(LPCSTR pszFolder);

// Creates a fresh folder of a name no one could have guessed beforehand (the prefix and 16 hex
// digits from the system's random generator) in the parent folder, with that access list, and puts
// its path into csFolder. FALSE when none could be made.
BOOL CreateUniqueAdminOnlyFolder(LPCSTR pszParent, LPCSTR pszPrefix, CString& csFolder);

// Makes the folder usable for what an elevated run writes into it: one that is missing is created
// as above; one that exists must be a real folder owned by a trusted owner (IsTrustedOwnerSid), and
// gets the administrators-only list again; then every existing folder on the way to pszPathInside
// (below the folder; may be NULL) must be a real folder of a trusted owner that takes that list as
// well, and the path no link. Otherwise it is renamed away (UNTRUSTED_FOLDER_SUFFIX) and made anew. Every folder from the drive
// down is held open as itself while it is looked at (CHeldPath). FALSE when it cannot be made safe (a
// link at the folder's own name stays where the platform would rename its target instead, and a link
// above the folder is never renamed). Writes no log lines: the log writer needs it first.
BOOL SecureAdminOnlyFolder(LPCSTR pszFolder, LPCSTR pszPathInside);

// TRUE when the owner may be trusted: Administrators, SYSTEM, TrustedInstaller (which owns the
// Windows folder and Program Files), the owner this run's token gives what
// it creates, or this run's own account where the system makes the creator the owner. A run that
// gives what it creates to Administrators (an elevated one) does not trust its own account: what
// that owns was made unelevated.
BOOL IsTrustedOwnerSid(PSID pOwner);
// The same for a token of that user and default owner.
BOOL IsTrustedOwnerSidOfToken(PSID pOwner, PSID pTokenUser, PSID pTokenOwner);

// Reads the owner of a path and answers IsTrustedOwnerSid; FALSE when it cannot be read.
BOOL HasTrustedOwner(LPCSTR pszPath);

// The owner test that SecureAdminOnlyFolder uses (HasTrustedOwner unless replaced); tests put
// their own in place, as the platform they run on may keep no owners. Answers the previous one.
typedef BOOL (*TRUSTED_OWNER_TEST)(LPCSTR pszPath);
TRUSTED_OWNER_TEST SetTrustedOwnerTest(TRUSTED_OWNER_TEST pfnTest);
// The answer of that owner test for a path.
BOOL IsOwnedByTrustedOwner(LPCSTR pszPath);

// The security descriptor of an administrators-only list (ADMIN_ONLY_FOLDER_SDDL unless another
// is named, such as the registry keys' one), owned by the object.
class CAdminOnlySecurity {
public:
    explicit CAdminOnlySecurity(LPCSTR pszSddl = ADMIN_ONLY_FOLDER_SDDL);
    ~CAdminOnlySecurity();
    CAdminOnlySecurity(const CAdminOnlySecurity&) = delete;
    CAdminOnlySecurity& operator=(const CAdminOnlySecurity&) = delete;

    // NULL when the descriptor could not be built.
    PSECURITY_DESCRIPTOR Get() const { return m_pDescriptor; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor;
};
