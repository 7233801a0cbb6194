// Run-time access to the service functions of Advapi32.dll.
#include "foundation/ServiceApiLibrary.h"

#include "foundation/ServiceCodes.h"

CServiceApiLibrary::CServiceApiLibrary() : m_hModule(LoadLibraryA(SERVICE_API_LIBRARY)) {}

CServiceApiLibrary::~CServiceApiLibrary()
{
    if (m_hModule != NULL)
        FreeLibrary(m_hModule);
}

FARPROC CServiceApiLibrary::FindExport(LPCSTR pszExport) const
{
    if (m_hModule == NULL)
        return NULL;
    return GetProcAddress(m_hModule, pszExport);
}
