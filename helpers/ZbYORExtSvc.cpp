// The extension service "ZbYORExtSvc" that a package can ask for: the setup program carries a
// 32-bit and a 64-bit build of it and installs the one of the running Windows. Started by the
// service control manager it reports running and ends when asked to stop (or at shutdown); what
// the install gives it (its configuration word and the device list under HKLM
// "SOFTWARE\ZbYORExtSvc") is read by nothing yet. Plain Win32 and nothing of the setup program's
// own libraries, so that one source builds with either toolchain in any build of the program.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_hStatus = NULL;
SERVICE_STATUS g_status = {};
HANDLE g_hStopEvent = NULL;

// Starting an own-process service takes no longer than this; the manager gives up after it.
const DWORD START_WAIT_HINT_MS = 3000;

void Report(DWORD dwState, DWORD dwControls, DWORD dwWaitHint)
{
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = dwState;
    g_status.dwControlsAccepted = dwControls;
    g_status.dwWin32ExitCode = NO_ERROR;
    g_status.dwWaitHint = dwWaitHint;
    g_status.dwCheckPoint = dwWaitHint == 0 ? 0 : g_status.dwCheckPoint + 1;
    SetServiceStatus(g_hStatus, &g_status);
}

DWORD WINAPI Handler(DWORD dwControl, DWORD, LPVOID, LPVOID)
{
    switch (dwControl) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING, 0, START_WAIT_HINT_MS);
        SetEvent(g_hStopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPSTR* argv)
{
    g_hStatus = RegisterServiceCtrlHandlerExA(argv[0], Handler, NULL);
    if (g_hStatus == NULL)
        return;
    Report(SERVICE_START_PENDING, 0, START_WAIT_HINT_MS);
    g_hStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (g_hStopEvent == NULL) {
        g_status.dwWin32ExitCode = GetLastError();
        g_status.dwCurrentState = SERVICE_STOPPED;
        SetServiceStatus(g_hStatus, &g_status);
        return;
    }
    Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0);
    WaitForSingleObject(g_hStopEvent, INFINITE);
    CloseHandle(g_hStopEvent);
    Report(SERVICE_STOPPED, 0, 0);
}

// Libraries this program loads later come from the system folder only.
void RestrictLibrarySearch()
{
    typedef BOOL(WINAPI * PFN_SETDEFAULTDLLDIRECTORIES)(DWORD);
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    FARPROC pfnExport = hKernel == NULL ? NULL : GetProcAddress(hKernel, "SetDefaultDllDirectories");
    PFN_SETDEFAULTDLLDIRECTORIES pfnSet = reinterpret_cast<PFN_SETDEFAULTDLLDIRECTORIES>(pfnExport);
    if (pfnSet == NULL || !pfnSet(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryA("");
}

} // namespace

int main()
{
    RestrictLibrarySearch();
    char szName[] = "ZbYORExtSvc";
    SERVICE_TABLE_ENTRYA table[] = {{szName, ServiceMain}, {NULL, NULL}};
    // Started by anything but the service manager, it has nothing to do.
    return StartServiceCtrlDispatcherA(table) ? 0 : static_cast<int>(GetLastError());
}
