// Run-time access to the service functions of Advapi32.dll.
#include "foundation/services/ServiceApiLibrary.h"

#include "foundation/log/LogScope.h"
#include "foundation/services/ServiceCodes.h"

CServiceApiLibrary::CServiceApiLibrary() : m_hModule(LoadLibraryA(SERVICE_API_LIBRARY)) {}

// NULL stands for a missing library as well as a missing export.
FARPROC CServiceApiLibrary::FindExport(LPCSTR pszExport) const
{
    if (!m_hModule.IsValid())
        return NULL;
    return GetProcAddress(m_hModule.Get(), pszExport);
}

// On FALSE the table is only partly done: slots before the missing export are filled, its own is
// NULL and later ones keep their old contents. Use the pointers only after TRUE.
BOOL CServiceApiLibrary::FindAll(const SERVICE_EXPORT* pExports, size_t nCount, CLogScope& log) const
{
    if (!IsLoaded()) {
        log.Failure("Failed to load Advapi32.dll file");
        return FALSE;
    }
    for (size_t i = 0; i < nCount; ++i) {
        *pExports[i].ppfn = FindExport(pExports[i].pszName);
        if (*pExports[i].ppfn == NULL) {
            // The error number goes to every text; one without a "%d" simply ignores it.
            log.Failure(pExports[i].pszFailure, (int)GetLastError());
            return FALSE;
        }
    }
    return TRUE;
}

// The table holds the addresses of the members of api, so FindAll writes straight into the
// caller's record. The pointers lead into the loaded DLL, so library must outlive every call made
// through api.
BOOL FindStopServiceApi(const CServiceApiLibrary& library, STOP_SERVICE_API& api, CLogScope& log)
{
    const SERVICE_EXPORT exports[] = {
        {"OpenSCManagerA", ExportSlot(api.pfnOpenSCManager), "Failed to load export OpenSCManagerA : GetLastError() = %d"},
        {"OpenServiceA", ExportSlot(api.pfnOpenService), "Failed to load export OpenServiceA"},
        {"QueryServiceStatus", ExportSlot(api.pfnQueryServiceStatus), "Failed to load export QueryServiceStatus"},
        {"ControlService", ExportSlot(api.pfnControlService), "Failed to load export ControlService"},
        {"DeleteService", ExportSlot(api.pfnDeleteService), "Failed to load export DeleteService"},
        {"CloseServiceHandle", ExportSlot(api.pfnCloseServiceHandle), "Failed to load export CloseServiceHandle"},
    };
    return library.FindAll(exports, sizeof exports / sizeof exports[0], log);
}
