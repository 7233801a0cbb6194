// A helper service program ("YORSrv.exe", "YORSrv2.exe", "YORMPSrv.exe"; which one is chosen when
// it is built). With "-install" it registers itself as its service, with "-remove" it stops and
// removes that service; started by the service control manager it serves its pipe.
#include "helpers/HelperJournal.h"
#include "helpers/HelperPipeServer.h"

#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"

#include <string.h>

#ifndef HELPER_SERVICE
#error "HELPER_SERVICE names the helper service this program is"
#endif

namespace {

// Remove() polls the stopping service every 100 ms for at most 10,000 ms, so up to 100 times. The
// longer value also serves as the wait hint for pending states and as the limit for the pipe
// thread's exit.
const DWORD STOP_POLL_MS = 100;
const DWORD STOP_WAIT_MS = 10000;

const HELPER_SERVICE_INFO& Self() { return GetHelperServiceInfo(HELPER_SERVICE); }

// Service manager handles signal failure with NULL and must be closed with CloseServiceHandle, not
// CloseHandle, hence their own traits.
struct ServiceHandleTraits {
    using HandleType = SC_HANDLE;
    static SC_HANDLE Invalid() { return NULL; }
    static bool IsValid(SC_HANDLE h) { return h != NULL; }
    static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};

using CServiceHandle = COwnedHandle<ServiceHandleTraits>;

// Registers (or re-points) the service at this program, quoted, to run as LocalSystem.
int Install()
{
    char szModule[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, szModule, MAX_PATH);
    // A truncated path comes back with length MAX_PATH (260) and is refused here. The longest
    // accepted path has 257 characters; with two quotes and the terminator it takes 260 of the 262
    // bytes below.
    if (n == 0 || n >= MAX_PATH - 2)
        return ERROR_BAD_PATHNAME;
    char szImagePath[MAX_PATH + 2];
    // Without the quotes, a path with spaces could be read as a shorter program name followed by
    // arguments.
    strcpy(szImagePath, "\"");
    strcat(szImagePath, szModule);
    strcat(szImagePath, "\"");

    CServiceHandle hManager(OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (hManager.Get() == NULL) {
        DWORD dwError = GetLastError();
        Journal("install: OpenSCManager failed, error %lu", dwError);
        return static_cast<int>(dwError);
    }
    CServiceHandle hService(CreateServiceA(hManager.Get(), Self().pszServiceName, Self().pszDisplayName,
                                           SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, szImagePath, NULL, NULL, NULL, NULL, NULL));
    // The error code must be read before another API call can overwrite it. An existing service is
    // updated in place, so installing twice succeeds.
    if (hService.Get() == NULL && GetLastError() == ERROR_SERVICE_EXISTS) {
        CServiceHandle hExisting(OpenServiceA(hManager.Get(), Self().pszServiceName, SERVICE_ALL_ACCESS));
        // SERVICE_NO_CHANGE and the NULLs keep the service type, error control, account and
        // dependencies as they are; the start type, program path and display name are set anew.
        if (hExisting.Get() == NULL ||
            !ChangeServiceConfigA(hExisting.Get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE,
                                  szImagePath, NULL, NULL, NULL, NULL, NULL, Self().pszDisplayName)) {
            DWORD dwError = GetLastError();
            Journal("install: existing service not changed, error %lu", dwError);
            return static_cast<int>(dwError);
        }
        Journal("install: %s now runs %s", Self().pszServiceName, szImagePath);
        return 0;
    }
    if (hService.Get() == NULL) {
        DWORD dwError = GetLastError();
        Journal("install: CreateService failed, error %lu", dwError);
        return static_cast<int>(dwError);
    }
    char szDescription[] = "Carries out requests of the Telvoric setup program.";
    SERVICE_DESCRIPTIONA description = {szDescription};
    // The result is not checked: the description is only informative, and a service without it
    // still counts as installed.
    ChangeServiceConfig2A(hService.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
    Journal("install: %s runs %s", Self().pszServiceName, szImagePath);
    return 0;
}

// Stops the service when it runs, then deletes it; a missing service counts as removed.
int Remove()
{
    CServiceHandle hManager(OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    if (hManager.Get() == NULL)
        return static_cast<int>(GetLastError());
    CServiceHandle hService(OpenServiceA(hManager.Get(), Self().pszServiceName, SERVICE_ALL_ACCESS));
    if (hService.Get() == NULL) {
        DWORD dwError = GetLastError();
        Journal("remove: %s not there, error %lu", Self().pszServiceName, dwError);
        return dwError == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : static_cast<int>(dwError);
    }
    SERVICE_STATUS status = {};
    // The call fails when the service is not running; the wait is then skipped and the deletion
    // goes ahead.
    if (ControlService(hService.Get(), SERVICE_CONTROL_STOP, &status)) {
        // The first test uses the state ControlService filled in, later ones the state queried
        // after each sleep. When the time runs out the service is still marked for deletion, which
        // Windows completes once it has stopped and its open handles are closed.
        for (DWORD dwWaited = 0; status.dwCurrentState != SERVICE_STOPPED && dwWaited < STOP_WAIT_MS;
             dwWaited += STOP_POLL_MS) {
            Sleep(STOP_POLL_MS);
            if (!QueryServiceStatus(hService.Get(), &status))
                break;
        }
    }
    if (!DeleteService(hService.Get())) {
        DWORD dwError = GetLastError();
        Journal("remove: DeleteService failed, error %lu", dwError);
        return static_cast<int>(dwError);
    }
    Journal("remove: %s removed", Self().pszServiceName);
    return 0;
}

// Shared by ServiceMain and Handler, which run on different threads. The status handle has to be
// set before the first Report, and g_status keeps the checkpoint from one report to the next.
SERVICE_STATUS_HANDLE g_hStatus = NULL;
SERVICE_STATUS g_status = {};
HANDLE g_hStopEvent = NULL;

// Pending states carry a wait hint and a rising checkpoint, settled ones zero for both. A normal
// run reports start pending (checkpoint 1), running (0), stop pending (1), stopped (0).
void Report(DWORD dwState)
{
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = dwState;
    // Stop and shutdown are accepted only while running, by which time the stop event exists for
    // Handler to set.
    g_status.dwControlsAccepted = dwState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    g_status.dwWin32ExitCode = NO_ERROR;
    g_status.dwWaitHint = dwState == SERVICE_RUNNING || dwState == SERVICE_STOPPED ? 0 : STOP_WAIT_MS;
    g_status.dwCheckPoint = dwState == SERVICE_RUNNING || dwState == SERVICE_STOPPED ? 0 : g_status.dwCheckPoint + 1;
    SetServiceStatus(g_hStatus, &g_status);
}

// Only announces the stop and sets the event, so that control returns to the service manager at
// once; ServiceMain does the waiting and reports the stopped state.
DWORD WINAPI Handler(DWORD dwControl, DWORD, LPVOID, LPVOID)
{
    switch (dwControl) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_hStopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPSTR*)
{
    g_hStatus = RegisterServiceCtrlHandlerExA(Self().pszServiceName, Handler, NULL);
    if (g_hStatus == NULL)
        return;
    // Manual-reset, because both the pipe thread and ServiceMain wait on it; an auto-reset event
    // would release just one of them.
    g_hStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (g_hStopEvent == NULL) {
        Report(SERVICE_STOPPED);
        return;
    }
    Report(SERVICE_START_PENDING);
    Journal("service: %s started", Self().pszServiceName);
    // Comes before the running report, so a client that waits for that state finds the pipe
    // already created.
    HANDLE hServer = StartPipeServer(Self(), g_hStopEvent);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_hStopEvent, INFINITE);
    if (hServer != NULL) {
        WaitForSingleObject(hServer, STOP_WAIT_MS);
        CloseHandle(hServer);
    }
    Journal("service: %s stopped", Self().pszServiceName);
    // Must stay the last step: once the service is reported stopped, the dispatcher in main
    // returns and the process may end.
    Report(SERVICE_STOPPED);
}

} // namespace

// The exit code of an install or removal is 0 or the Windows error code.
int main(int argc, char** argv)
{
    RestrictLibrarySearchToSystemFolder();
    if (argc >= 2 && _stricmp(argv[1], HELPER_SWITCH_INSTALL) == 0)
        return Install();
    if (argc >= 2 && _stricmp(argv[1], HELPER_SWITCH_REMOVE) == 0)
        return Remove();
    // The service table takes a non-const string, hence the copy.
    char szName[64];
    strcpy(szName, Self().pszServiceName);
    SERVICE_TABLE_ENTRYA table[] = {{szName, ServiceMain}, {NULL, NULL}};
    // Blocks until the service has stopped. It fails when the program is started by hand without a
    // known switch, which gives exit code 1.
    if (!StartServiceCtrlDispatcherA(table)) {
        Journal("not started as a service, error %lu", GetLastError());
        return 1;
    }
    return 0;
}
