// The service lists of a pass: services to stop (and delete) and services to restart, through
// the service control manager. Services whose image is a driver (".SYS") are stopped after and
// started before the others.
#include "foundation/regops/CRegOps.h"

#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"
#include "foundation/regops/RegOpsEntries.h"
#include "foundation/services/CService.h"
#include "foundation/services/ServiceApiLibrary.h"

#include <memory>

namespace {

// What the service steps need: the stop functions and StartServiceA; NULL (logged) when one is
// missing.
const DWORD REGOPS_SERVICE_API_NEEDED = SERVICE_API_FOR_STOP | SERVICE_API_START;

// The service functions for one step, and the step's connection to the service manager.
class CRegOpsServiceManager {
public:
    // A failure leaves the object without an open handle instead of reporting it, so callers must
    // test Get() for NULL before they use it.
    explicit CRegOpsServiceManager(CLogScope& log)
    {
        const SERVICE_API* pApi = GetServiceApi(REGOPS_SERVICE_API_NEEDED, &log);
        if (pApi == NULL)
            return;
        // The handle object needs the close function when it is built, so it can only be made once
        // the function table is there.
        m_hManager.reset(new CServiceHandle(pApi->pfnCloseServiceHandle));
        m_hManager->Reset(pApi->pfnOpenSCManager(NULL, REGOPS_SERVICES_DATABASE, SC_MANAGER_CONNECT));
        if (!m_hManager->IsOpen())
            log.Failure("Failed : OpenSCManager : GetLastError() = %d", static_cast<int>(GetLastError()));
    }
    // NULL covers both failures: the functions were not available, or the manager could not be
    // opened. The handle stays owned by this object, so it must not be used after the object is
    // gone.
    SC_HANDLE Get() const { return m_hManager && m_hManager->IsOpen() ? m_hManager->Get() : NULL; }

private:
    std::unique_ptr<CServiceHandle> m_hManager;
};

// One service opened with all access and its status queried, for a stop or a start.
struct COpenedService {
    COpenedService() : pApi(NULL), status() {}
    // FALSE, logged (pszOpenFailure for the open, with the last error for a "%d"), when the
    // functions, the service or its status cannot be had.
    BOOL Open(CLogScope& log, SC_HANDLE hSCManager, LPCSTR pszServiceName, LPCSTR pszOpenFailure)
    {
        // This guards the calls below, which pass both arguments straight to the service
        // functions.
        if (hSCManager == NULL || pszServiceName == NULL)
            return FALSE;
        pApi = GetServiceApi(REGOPS_SERVICE_API_NEEDED, &log);
        if (pApi == NULL)
            return FALSE;
        // Made only after the table is known, so hService is still empty when Open fails before
        // this point.
        hService.reset(new CServiceHandle(pApi->pfnCloseServiceHandle));
        hService->Reset(pApi->pfnOpenService(hSCManager, pszServiceName, SERVICE_ALL_ACCESS));
        if (!hService->IsOpen()) {
            log.Failure(pszOpenFailure, static_cast<int>(GetLastError()));
            return FALSE;
        }
        // The first status decides what the callers do next: a stop is not sent to a stopped
        // service, nor a start to a running one.
        if (!pApi->pfnQueryServiceStatus(hService->Get(), &status)) {
            log.Failure("Failed : QueryServiceStatus1 : GetLastError() = %d", static_cast<int>(GetLastError()));
            return FALSE;
        }
        return TRUE;
    }
    // Valid only after Open answered TRUE; before that hService may hold no object to dereference.
    SC_HANDLE Get() const { return hService->Get(); }

    const SERVICE_API* pApi;
    std::unique_ptr<CServiceHandle> hService;
    // Filled by Open, then overwritten by the stop control and by each status query while
    // StopTheService waits, so it holds the last state seen.
    SERVICE_STATUS status;
};

} // namespace

// Collects one list from four registry keys in a fixed order: two read for both kinds, then two
// that belong to the stop or the start list. A type other than REGOPS_SERVICE_STOP_LIST reads the
// start keys. The result is the count of the whole list, including what it held before the call,
// and 0 for a NULL list.
DWORD CRegOps::GetListOfServices(KServiceList* pkslServiceList, DWORD dwSeviceType)
{
    LOG_SCOPE("CRegOps::GetListOfServices : dwSeviceType = %X", static_cast<unsigned>(dwSeviceType));
    const BOOL bStopList = dwSeviceType == REGOPS_SERVICE_STOP_LIST;
    GetListOfServices(pkslServiceList, REGOPS_KEY_ZPM_SERVICES, dwSeviceType);
    GetListOfServices(pkslServiceList, REGOPS_KEY_SERVICES, dwSeviceType);
    GetListOfServices(pkslServiceList, bStopList ? REGOPS_KEY_ZPM_SERVICES_STOP : REGOPS_KEY_ZPM_SERVICES_START,
                      dwSeviceType);
    GetListOfServices(pkslServiceList, bStopList ? REGOPS_KEY_SERVICES_STOP : REGOPS_KEY_SERVICES_START, dwSeviceType);
    DWORD dwCount = pkslServiceList != NULL ? pkslServiceList->GetCount() : 0;
    _log.Line("CRegOps::GetListOfServices : pkslServiceList->GetCount() = %d", static_cast<int>(dwCount));
    return dwCount;
}

// Appends the entries of one key that apply to the current mode. It returns the size of the whole
// list afterwards, not the number added.
DWORD CRegOps::GetListOfServices(KServiceList* pkslServiceList, LPCSTR szRegKey, DWORD dwSeviceType)
{
    LOG_SCOPE("CRegOps::GetListOfServices : szRegKey = %s", RegOpsText(szRegKey));
    if (pkslServiceList == NULL)
        return 0;
    // The default flags are 0 because entries without flags of their own are decided below by list
    // type and mode, not by dwFlags.
    ForEachRegOpsEntry(ListKey(szRegKey), m_samListView, 0, [&](const REGOPS_ENTRY& entry) {
        _log.Detail("ksValueName=%s, ksValueData=%s", entry.pszName, entry.pszData);
        KServiceEntry service;
        BOOL bTaken = FALSE;
        if (entry.bFlagsForm) {
            _log.Detail("dwFlags=%X", static_cast<unsigned>(entry.dwFlags));
            // The list type plays no part for a flagged entry: one shared bit is enough. Flags 6
            // and mode 4 share the bit 4, so the entry is taken; flags 2 and mode 4 share none. A
            // flagged entry in a key read for both kinds can therefore land in the stop list and
            // in the start list.
            bTaken = (entry.dwFlags & Mode()) != 0;
            // Deletion is the rule and the flag is the exception. Only StopRequestedServices acts
            // on this field; the restart passes FALSE for its stops.
            service.bDeleteService = (entry.dwFlags & REGOPS_FLAG_STOP_ONLY) ? FALSE : TRUE;
        } else {
            _log.Detail("dwSeviceType=%X, (m_pRegOpsInfo->dwMode)=%X", static_cast<unsigned>(dwSeviceType),
                        static_cast<unsigned>(Mode()));
            // An entry without flags needs both halves to fit: the stop list in a stop mode, or
            // the start list in a start mode.
            bTaken = (dwSeviceType == REGOPS_SERVICE_STOP_LIST && (Mode() & REGOPS_SERVICE_STOP_MODES)) ||
                     (dwSeviceType == REGOPS_SERVICE_START_LIST && (Mode() & REGOPS_SERVICE_START_MODES));
            service.bDeleteService = TRUE;
        }
        if (!bTaken)
            return;
        service.ksServiceName.Assign(entry.pszName);
        _log.Detail("szService = %s, bDeleteService = %d", entry.pszName, service.bDeleteService);
        pkslServiceList->Add(service);   // a full list drops the entry
    });
    return pkslServiceList->GetCount();
}

void CRegOps::StopRequestedServices()
{
    LOG_SCOPE("CRegOps::StopRequestedServices");
    std::unique_ptr<KServiceList> services(new KServiceList);
    // With nothing to stop, the service manager is not opened at all.
    if (GetListOfServices(services.get(), REGOPS_SERVICE_STOP_LIST) == 0)
        return;
    CRegOpsServiceManager manager(_log);
    if (manager.Get() == NULL)
        return;
    // Walks the list twice: pass 0 stops the ordinary services and pass 1 the drivers, so a driver
    // is not asked to stop before the services that may be using it. Results are not looked at, so
    // one failure does not keep the rest from being tried.
    for (int nPass = 0; nPass < 2; ++nPass) {
        const BOOL bDriverPass = nPass == 1;
        KPOSITION pos = services->GetHeadPosition();
        while (pos != NULL) {
            const KServiceEntry* pService = services->GetNext(pos);
            // Compares two BOOLs with ==, which works only because both sides are exactly TRUE or
            // FALSE.
            if (IsDriverBasedService(pService->ksServiceName) == bDriverPass)
                StopTheService(manager.Get(), pService->ksServiceName, pService->bDeleteService);
        }
    }
}

void CRegOps::StartRequestedServices()
{
    LOG_SCOPE("CRegOps::StartRequestedServices");
    std::unique_ptr<KServiceList> services(new KServiceList);
    if (GetListOfServices(services.get(), REGOPS_SERVICE_START_LIST) == 0)
        return;
    CRegOpsServiceManager manager(_log);
    if (manager.Get() == NULL)
        return;
    // Stop the programs, then the drivers under them; start the drivers, then the programs.
    const struct {
        BOOL bDriver;
        BOOL bStart;
    } passes[] = {{FALSE, FALSE}, {TRUE, FALSE}, {TRUE, TRUE}, {FALSE, TRUE}};
    // For a program A and a driver D, the passes stop A, stop D, start D and start A. A start is
    // tried whatever became of the stop before it; StartTheService looks at the state afresh.
    for (const auto& pass : passes) {
        KPOSITION pos = services->GetHeadPosition();
        while (pos != NULL) {
            const KServiceEntry* pService = services->GetNext(pos);
            if (IsDriverBasedService(pService->ksServiceName) != pass.bDriver)
                continue;
            if (pass.bStart)
                StartTheService(manager.Get(), pService->ksServiceName);
            else
                StopTheService(manager.Get(), pService->ksServiceName, FALSE);
        }
    }
}

// The answer is reduced to exactly TRUE or FALSE because the callers compare it with == and != to
// choose the pass. FALSE puts the service among the ordinary ones.
BOOL CRegOps::IsDriverBasedService(LPCSTR pszSeviceName)
{
    LOG_SCOPE("CRegOps::IsDriverBasedService : pszSeviceName = %s", RegOpsText(pszSeviceName));
    // The image path is read within SERVICE_VALUE_BUFFER bytes; a longer one is unreadable.
    BOOL bRetVal = CService().IsDriverBasedService(pszSeviceName) ? TRUE : FALSE;
    _log.Exit("CRegOps::IsDriverBasedService : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE means that the stop control was accepted; when the deletion is reached as well, its result
// replaces that answer.
BOOL CRegOps::StopTheService(SC_HANDLE hSCManager, LPCSTR pszServiceName, BOOL bDeleteService)
{
    LOG_SCOPE("CRegOps::StopTheService");
    _log.Detail("pszServiceName = %s, bDeleteService = %d", RegOpsText(pszServiceName), bDeleteService);
    BOOL bRetVal = FALSE;
    COpenedService service;
    if (!service.Open(_log, hSCManager, pszServiceName, "Failed : OpenServiceA : GetLastError() = %d")) {
        // Logged where it failed.
    } else if (service.status.dwCurrentState == SERVICE_STOPPED) {
        _log.Failure("Failed : Service is alrady stopped");
    } else if (!service.pApi->pfnControlService(service.Get(), SERVICE_CONTROL_STOP, &service.status)) {
        _log.Failure("Failed : ControlService(SERVICE_CONTROL_STOP) : GetLastError() = %d",
                     static_cast<int>(GetLastError()));
    } else {
        bRetVal = TRUE;
        const DWORD dwStart = ClockTickCount();
        // The stop control has already filled the status, so a service that stopped at once skips
        // the wait.
        BOOL bStopped = service.status.dwCurrentState == SERVICE_STOPPED;
        while (!bStopped) {
            ClockSleep(REGOPS_SERVICE_POLL_MS);
            if (!service.pApi->pfnQueryServiceStatus(service.Get(), &service.status)) {
                _log.Failure("Failed : QueryServiceStatus2 : GetLastError() = %d", static_cast<int>(GetLastError()));
                break;
            }
            bStopped = service.status.dwCurrentState == SERVICE_STOPPED;
            // The state is tested before the clock, so a service found stopped on a late poll
            // still counts as stopped. The limit is checked only after a sleep and a query, so the
            // wait can run over it by about one poll.
            if (!bStopped && ClockTickCount() - dwStart > REGOPS_SERVICE_STOP_LIMIT_MS) {
                _log.Failure("Failed : TimeOut : dwCurrentState=%d", static_cast<int>(service.status.dwCurrentState));
                break;
            }
        }
        // A service that did not stop in time is not deleted.
        if (bStopped && bDeleteService) {
            // DeleteService only marks the service; Windows removes it once it is stopped and the
            // open handles to it are closed, this one included.
            bRetVal = service.pApi->pfnDeleteService(service.Get());
            if (!bRetVal)
                _log.Failure("Failed : DeleteService - GetLastError()=%d", static_cast<int>(GetLastError()));
        }
    }
    _log.Exit("CRegOps::StopTheService : bRetVal = %d", bRetVal);
    return bRetVal;
}

// TRUE means that the start request was accepted, not that the service reached the running state.
BOOL CRegOps::StartTheService(SC_HANDLE hSCManager, LPCSTR pszServiceName)
{
    LOG_SCOPE("CRegOps::StartTheService : pszServiceName = %s", RegOpsText(pszServiceName));
    BOOL bRetVal = FALSE;
    COpenedService service;
    if (!service.Open(_log, hSCManager, pszServiceName, "Failed : OpenServiceA")) {
        // Logged where it failed.
    } else if (service.status.dwCurrentState == SERVICE_RUNNING) {
        _log.Failure("Failed : Service is alrady running");
    } else {
        // Not waited for: the service comes up on its own time.
        bRetVal = service.pApi->pfnStartService(service.Get(), 0, NULL);
        if (!bRetVal)
            _log.Failure("Failed : StartService - GetLastError()=%d", static_cast<int>(GetLastError()));
    }
    _log.Exit("CRegOps::StartTheService : bRetVal = %d", bRetVal);
    return bRetVal;
}
