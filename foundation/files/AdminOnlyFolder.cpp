// Creation of folders that only administrators and the system can reach.
#include "foundation/files/AdminOnlyFolder.h"

#include <sddl.h>

CAdminOnlySecurity::CAdminOnlySecurity() : m_pDescriptor(NULL)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(ADMIN_ONLY_FOLDER_SDDL, SDDL_REVISION_1,
                                                              &m_pDescriptor, NULL))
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
