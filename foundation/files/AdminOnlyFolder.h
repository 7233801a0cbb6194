// Folders that only administrators and the system may read or write, created fresh, for copies
// of programs that later run with administrator rights: a folder that someone else could create
// first (or plant files in) must never be used.
#pragma once

#include <windows.h>

// The access list of such a folder: Administrators and SYSTEM have full access, passed on to
// everything inside; nothing is inherited from the parent folder.
#define ADMIN_ONLY_FOLDER_SDDL "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"

// Creates the folder with that access list. FALSE when it already exists (whoever made it) or
// cannot be created; the last error then says why (ERROR_ALREADY_EXISTS, ...).
BOOL CreateAdminOnlyFolder(LPCSTR pszFolder);

// The security descriptor of ADMIN_ONLY_FOLDER_SDDL, owned by the object.
class CAdminOnlySecurity {
public:
    CAdminOnlySecurity();
    ~CAdminOnlySecurity();
    CAdminOnlySecurity(const CAdminOnlySecurity&) = delete;
    CAdminOnlySecurity& operator=(const CAdminOnlySecurity&) = delete;

    // NULL when the descriptor could not be built.
    PSECURITY_DESCRIPTOR Get() const { return m_pDescriptor; }

private:
    PSECURITY_DESCRIPTOR m_pDescriptor;
};
