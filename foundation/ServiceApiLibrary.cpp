// Run-time access to the service functions of Advapi32.dll.
#include "foundation/ServiceApiLibrary.h"

#include "foundation/ServiceCodes.h"

CServiceApiLibrary::CServiceApiLibrary() : m_hModule(LoadLibraryA(SERVICE_API_LIBRARY)) {}

FARPROC CServiceApiLibrary::FindExport(LPCSTR pszExport) const
{
    if (!m_hModule.IsValid())
        return NULL;
    return GetProcAddress(m_hModule.Get(), pszExport);
}
