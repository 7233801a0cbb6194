// Run-time access to the service functions of Advapi32.dll: one table, filled on first use.
#include "foundation/services/ServiceApiLibrary.h"

#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"
#include "foundation/services/ServiceCodes.h"

#include <cstddef>

namespace {

// One entry of the table: its export, where it goes, and the line logged when it is missing (a
// "%d" in the text takes the last error of the lookup).
struct SERVICE_EXPORT {
    LPCSTR pszName;
    size_t nOffset;
    LPCSTR pszFailure;
};

#define SERVICE_API_ENTRY(member) offsetof(SERVICE_API, member)

// In the order of the SERVICE_API_* bits.
const SERVICE_EXPORT kServiceExports[] = {
    {"OpenSCManagerA", SERVICE_API_ENTRY(pfnOpenSCManager), "Failed to load export OpenSCManagerA : GetLastError() = %d"},
    {"OpenServiceA", SERVICE_API_ENTRY(pfnOpenService), "Failed to load export OpenServiceA"},
    {"QueryServiceStatus", SERVICE_API_ENTRY(pfnQueryServiceStatus), "Failed to load export QueryServiceStatus"},
    {"QueryServiceStatusEx", SERVICE_API_ENTRY(pfnQueryServiceStatusEx), "Failed to load export pfnQueryServiceStatusEx"},
    {"ControlService", SERVICE_API_ENTRY(pfnControlService), "Failed to load export ControlService"},
    {"DeleteService", SERVICE_API_ENTRY(pfnDeleteService), "Failed to load export DeleteService"},
    {"StartServiceA", SERVICE_API_ENTRY(pfnStartService), "Failed to load export StartService"},
    {"CreateServiceW", SERVICE_API_ENTRY(pfnCreateService), "Failed to load export CreateServiceA : GetLastError() = %d"},
    {"ChangeServiceConfig2W", SERVICE_API_ENTRY(pfnChangeServiceConfig2), "Failed to load export ChangeServiceConfig2A : GetLastError() = %d"},
    {"CloseServiceHandle", SERVICE_API_ENTRY(pfnCloseServiceHandle), "Failed to load export CloseServiceHandle"},
};

static_assert(sizeof kServiceExports / sizeof kServiceExports[0] == 10 && SERVICE_API_CLOSE == 1u << 9,
              "one export per SERVICE_API_* bit, in bit order");

// The table as found once: the library stays loaded for the process (every process has
// Advapi32.dll loaded anyway), so the entries stay valid.
struct SERVICE_API_STATE {
    BOOL bLoaded;
    SERVICE_API api;
    DWORD adwLookupError[sizeof kServiceExports / sizeof kServiceExports[0]];
};

SERVICE_API_STATE FillServiceApi()
{
    SERVICE_API_STATE state = {};
    HMODULE hModule = LoadSystemLibrary(SERVICE_API_LIBRARY);
    state.bLoaded = hModule != NULL;
    if (!state.bLoaded)
        return state;
    for (size_t i = 0; i < sizeof kServiceExports / sizeof kServiceExports[0]; ++i) {
        FARPROC pfn = GetProcAddress(hModule, kServiceExports[i].pszName);
        state.adwLookupError[i] = pfn == NULL ? GetLastError() : 0;
        *reinterpret_cast<FARPROC*>(reinterpret_cast<BYTE*>(&state.api) + kServiceExports[i].nOffset) = pfn;
    }
    return state;
}

} // namespace

const SERVICE_API* GetServiceApi(DWORD dwNeeded, CLogScope* pLog)
{
    static const SERVICE_API_STATE s_state = FillServiceApi();
    if (!s_state.bLoaded) {
        if (pLog != NULL)
            pLog->Failure("Failed to load Advapi32.dll file");
        return NULL;
    }
    for (size_t i = 0; i < sizeof kServiceExports / sizeof kServiceExports[0]; ++i) {
        if (!(dwNeeded & (1u << i)))
            continue;
        FARPROC pfn = *reinterpret_cast<const FARPROC*>(reinterpret_cast<const BYTE*>(&s_state.api) +
                                                        kServiceExports[i].nOffset);
        if (pfn == NULL) {
            if (pLog != NULL)
                pLog->Failure(kServiceExports[i].pszFailure, (int)s_state.adwLookupError[i]);
            return NULL;
        }
    }
    return &s_state.api;
}
