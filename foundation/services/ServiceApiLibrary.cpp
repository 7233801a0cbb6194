// Run-time access to the service functions of Advapi32.dll.
#include "foundation/services/ServiceApiLibrary.h"

#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"
#include "foundation/services/ServiceCodes.h"

CServiceApiLibrary::CServiceApiLibrary() : m_hModule(LoadSystemLibrary(SERVICE_API_LIBRARY)) {}

FARPROC CServiceApiLibrary::FindExport(LPCSTR pszExport) const
{
    if (!m_hModule.IsValid())
        return NULL;
    return GetProcAddress(m_hModule.Get(), pszExport);
}

BOOL CServiceApiLibrary::FindAll(const SERVICE_EXPORT* pExports, size_t nCount, CLogScope& log) const
{
    if (!IsLoaded()) {
        log.Failure("Failed to load Advapi32.dll file");
        return FALSE;
    }
    for (size_t i = 0; i < nCount; ++i) {
        *pExports[i].ppfn = FindExport(pExports[i].pszName);
        if (*pExports[i].ppfn == NULL) {
            log.Failure(pExports[i].pszFailure, (int)GetLastError());
            return FALSE;
        }
    }
    return TRUE;
}
