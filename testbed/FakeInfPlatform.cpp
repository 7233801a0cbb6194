// The INF reader's platform table, answered from the test's values.
#include "testbed/FakeInfPlatform.h"

#include <string.h>

namespace testbed {

FakeInfPlatform* FakeInfPlatform::s_current = NULL;

FakeInfPlatform::FakeInfPlatform(DWORD dwMajor, DWORD dwMinor, DWORD dwBuild,
                                 const std::string& architecture, bool bVersionFails)
    : m_saved(GetInfPlatform()), m_dwMajor(dwMajor), m_dwMinor(dwMinor), m_dwBuild(dwBuild),
      m_architecture(architecture), m_bVersionFails(bVersionFails)
{
    s_current = this;
    // Two entries are replaced one by one, so whatever else the table holds stays as it was;
    // m_saved already has the full copy.
    GetInfPlatform().pfnGetVersion = GetVersion;
    GetInfPlatform().pfnGetArchitecture = GetArchitecture;
}

FakeInfPlatform::~FakeInfPlatform()
{
    // Putting the table back before clearing the pointer keeps the fake entries from being reached
    // without an object.
    GetInfPlatform() = m_saved;
    s_current = NULL;
}

BOOL FakeInfPlatform::GetVersion(DWORD* pdwMajor, DWORD* pdwMinor, DWORD* pdwBuild)
{
    // On failure the three outputs are left as the caller had them.
    if (s_current == NULL || s_current->m_bVersionFails) {
        return FALSE;
    }
    *pdwMajor = s_current->m_dwMajor;
    *pdwMinor = s_current->m_dwMinor;
    *pdwBuild = s_current->m_dwBuild;
    return TRUE;
}

BOOL FakeInfPlatform::GetArchitecture(LPSTR pszOut)
{
    if (s_current == NULL || s_current->m_architecture.empty()) {
        return FALSE;
    }
    // The entry is given no buffer size, so the test's architecture name and its terminator must
    // fit the caller's buffer.
    strcpy(pszOut, s_current->m_architecture.c_str());
    return TRUE;
}

} // namespace testbed
