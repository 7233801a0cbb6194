// Service control through the service control manager: stop (and delete), start, running test,
// the process of a running service.
// The functions come from the one table of Advapi32.dll's service functions, so that a Windows
// without one of them still runs the program.
#include "foundation/services/CService.h"

#include "foundation/log/LogScope.h"
#include "foundation/services/ServiceApiLibrary.h"
#include "foundation/services/ServiceCodes.h"
#include "foundation/core/SystemClock.h"

namespace {

LPCSTR TextOrEmpty(LPCSTR psz) { return psz != NULL ? psz : ""; }

// Opens the manager on the running services' database with dwManagerAccess and the service in it
// with dwServiceAccess. Failures are logged when a log is given.
BOOL OpenServiceHandles(PFN_OPENSCMANAGERA pfnOpenSCManager, PFN_OPENSERVICEA pfnOpenService, LPCSTR pszServiceName,
                        DWORD dwManagerAccess, DWORD dwServiceAccess, CServiceHandle& hManager,
                        CServiceHandle& hService, CLogScope* pLog)
{
    hManager.Reset(pfnOpenSCManager(NULL, SERVICES_ACTIVE_DATABASEA, dwManagerAccess));
    if (!hManager.IsOpen()) {
        if (pLog != NULL)
            pLog->Failure("ERROR: OpenSCManager() : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    hService.Reset(pfnOpenService(hManager.Get(), pszServiceName, dwServiceAccess));
    if (!hService.IsOpen()) {
        if (pLog != NULL)
            pLog->Failure("ERROR: OpenServiceA() : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    return TRUE;
}

// Sends the stop control and waits for the stopped state. Answers TRUE when the service stopped
// (or turned out not to run); bRefused tells a refused stop control from a stop that failed
// on the way (a failed query or the time limit), which ends the whole operation.
BOOL StopAndWait(const SERVICE_API& api, SC_HANDLE hService, SERVICE_STATUS& status, BOOL& bRefused,
                 CLogScope& log)
{
    bRefused = FALSE;
    if (!api.pfnControlService(hService, SERVICE_CONTROL_STOP, &status)) {
        if (GetLastError() == ERROR_SERVICE_NOT_ACTIVE) {
            log.Detail("FAILED ControlService : Service Not Running");
            return TRUE;
        }
        log.Failure("FAILED to stop service -> Setting for Reboot");
        bRefused = TRUE;
        return FALSE;
    }
    DWORD dwStart = ClockTickCount();
    while (status.dwCurrentState != SERVICE_STOPPED) {
        ClockSleep(SERVICE_POLL_MS);
        if (!api.pfnQueryServiceStatus(hService, &status)) {
            log.Failure("ERROR: QueryServiceStatus : GetLastError() = %d", (int)GetLastError());
            log.Failure("ERROR: Failed to completely stop service");
            return FALSE;
        }
        if (status.dwCurrentState != SERVICE_STOPPED && ClockTickCount() - dwStart > SERVICE_WAIT_LIMIT_MS) {
            log.Failure("ERROR: TimeOut : dwCurrentState=%d", (int)status.dwCurrentState);
            log.Failure("ERROR: Failed to completely stop service");
            return FALSE;
        }
    }
    return TRUE;
}

// Opens the service with all access and reads its status; FALSE, logged, when either fails.
BOOL OpenWithStatus(const SERVICE_API& api, LPCSTR lpszServiceName, CServiceHandle& hManager,
                    CServiceHandle& hService, SERVICE_STATUS& status, CLogScope& log)
{
    if (!OpenServiceHandles(api.pfnOpenSCManager, api.pfnOpenService, lpszServiceName, SC_MANAGER_ALL_ACCESS,
                            SERVICE_ALL_ACCESS, hManager, hService, &log))
        return FALSE;
    if (!api.pfnQueryServiceStatus(hService.Get(), &status)) {
        log.Failure("ERROR: QueryServiceStatus : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    return TRUE;
}

BOOL DoStopAService(LPCSTR lpszServiceName, BOOL bDoDeleteService, CLogScope& log)
{
    const SERVICE_API* pApi = GetServiceApi(SERVICE_API_FOR_STOP, &log);
    if (pApi == NULL)
        return FALSE;
    const SERVICE_API& api = *pApi;
    CServiceHandle hManager(api.pfnCloseServiceHandle);
    CServiceHandle hService(api.pfnCloseServiceHandle);
    SERVICE_STATUS status = {};
    if (!OpenWithStatus(api, lpszServiceName, hManager, hService, status, log))
        return FALSE;

    BOOL bStopped = TRUE;
    if (status.dwCurrentState != SERVICE_STOPPED) {
        BOOL bRefused = FALSE;
        bStopped = StopAndWait(api, hService.Get(), status, bRefused, log);
        // A stop that began but did not finish leaves the service alone: neither deleted nor
        // waited for any longer.
        if (!bStopped && !bRefused)
            return FALSE;
    } else {
        log.Detail("FAILED ControlService : Service Not Running");
    }

    if (!bDoDeleteService)
        return bStopped;
    // A service that refused to stop is still marked for deletion; it goes when it ends.
    if (!api.pfnDeleteService(hService.Get())) {
        log.Failure("FAILED to stop service -> Setting for Reboot");
        return FALSE;
    }
    return TRUE;
}

BOOL DoStartAService(LPCSTR pszServiceName, CLogScope& log)
{
    const SERVICE_API* pApi = GetServiceApi(SERVICE_API_FOR_START, &log);
    if (pApi == NULL)
        return FALSE;
    const SERVICE_API& api = *pApi;
    CServiceHandle hManager(api.pfnCloseServiceHandle);
    CServiceHandle hService(api.pfnCloseServiceHandle);
    if (!OpenServiceHandles(api.pfnOpenSCManager, api.pfnOpenService, pszServiceName, SC_MANAGER_CONNECT,
                            SERVICE_ALL_ACCESS, hManager, hService, &log))
        return FALSE;
    if (!api.pfnStartService(hService.Get(), 0, NULL)) {
        log.Failure("ERROR: StartService() : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }

    SERVICE_STATUS_PROCESS status = {};
    DWORD dwNeeded = 0;
    if (!api.pfnQueryServiceStatusEx(hService.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                     sizeof status, &dwNeeded)) {
        log.Failure("ERROR: QueryServiceStatusEx() : GetLastError() = %d", (int)GetLastError());
        return FALSE;
    }
    DWORD dwWaited = 0;
    while (status.dwCurrentState == SERVICE_START_PENDING) {
        if (dwWaited > SERVICE_WAIT_LIMIT_MS) {
            log.Failure("ERROR: Time Out");
            break;
        }
        ClockSleep(SERVICE_POLL_MS);
        if (!api.pfnQueryServiceStatusEx(hService.Get(), SC_STATUS_PROCESS_INFO,
                                         reinterpret_cast<LPBYTE>(&status), sizeof status, &dwNeeded)) {
            log.Failure("ERROR: QueryServiceStatusEx() #2 : GetLastError() = %d", (int)GetLastError());
            break;
        }
        dwWaited += SERVICE_POLL_MS;
    }
    return status.dwCurrentState == SERVICE_RUNNING;
}

BOOL DoIsServiceRunning(LPCSTR lpszServiceName, CLogScope& log)
{
    const SERVICE_API* pApi = GetServiceApi(SERVICE_API_FOR_STOP, &log);
    if (pApi == NULL)
        return FALSE;
    const SERVICE_API& api = *pApi;
    CServiceHandle hManager(api.pfnCloseServiceHandle);
    CServiceHandle hService(api.pfnCloseServiceHandle);
    SERVICE_STATUS status = {};
    if (!OpenWithStatus(api, lpszServiceName, hManager, hService, status, log))
        return FALSE;
    return status.dwCurrentState == SERVICE_RUNNING;
}

} // namespace

BOOL CService::StopAService(LPCSTR lpszServiceName, BOOL bDoDeleteService)
{
    LOG_SCOPE("CService :: StopAService : lpszServiceName = %s, bDoDeleteService = %d", TextOrEmpty(lpszServiceName),
              bDoDeleteService);
    BOOL bRetVal = lpszServiceName != NULL && DoStopAService(lpszServiceName, bDoDeleteService, _log);
    _log.Exit("CService :: StopAService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CService::StartAService(const CString& csServiceName)
{
    LOG_SCOPE("CService :: StartAService : csServiceName = %s", csServiceName.GetString());
    BOOL bRetVal = DoStartAService(csServiceName, _log);
    _log.Exit("CService :: StartAService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CService::IsServiceRunning(LPCSTR lpszServiceName)
{
    LOG_SCOPE("CService::IsServiceRunning : lpszServiceName = %s", TextOrEmpty(lpszServiceName));
    BOOL bRetVal = lpszServiceName != NULL && DoIsServiceRunning(lpszServiceName, _log);
    _log.Exit("CService::IsServiceRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD GetServiceProcessId(LPCSTR pszServiceName)
{
    const SERVICE_API* pApi = GetServiceApi(SERVICE_API_FOR_PROCESS_ID, NULL);
    if (pApi == NULL)
        return 0;
    const SERVICE_API& api = *pApi;
    CServiceHandle hManager(api.pfnCloseServiceHandle);
    CServiceHandle hService(api.pfnCloseServiceHandle);
    if (!OpenServiceHandles(api.pfnOpenSCManager, api.pfnOpenService, pszServiceName, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS,
                            hManager, hService, NULL))
        return 0;
    SERVICE_STATUS_PROCESS status = {};
    DWORD dwNeeded = 0;
    if (!api.pfnQueryServiceStatusEx(hService.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                 &dwNeeded) ||
        status.dwCurrentState == SERVICE_STOPPED)
        return 0;
    return status.dwProcessId;
}
