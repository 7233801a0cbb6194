// A Windows service for the service-control tests. Its behaviour is the first word after the
// program on its command line (so it is part of the registered image path):
//   normal     runs, and stops when asked
//   nostop     runs and accepts no control at all, so a stop is refused
//   slowstop   accepts the stop and then stays in "stop pending"
//   slowstart  stays in "start pending"
// Every behaviour but "normal" ends by itself after a while, so that no test leaves a process
// behind for long even when it fails before its clean-up.
#include <windows.h>

#include <string.h>

namespace {

const DWORD SELF_END_MS = 120000;

SERVICE_STATUS_HANDLE g_hStatus = NULL;
SERVICE_STATUS g_status = {};
HANDLE g_hStopEvent = NULL;
char g_szMode[32] = "normal";

void Report(DWORD dwState, DWORD dwControls)
{
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = dwState;
    g_status.dwControlsAccepted = dwControls;
    g_status.dwWin32ExitCode = NO_ERROR;
    g_status.dwWaitHint = dwState == SERVICE_RUNNING || dwState == SERVICE_STOPPED ? 0 : 30000;
    g_status.dwCheckPoint++;
    SetServiceStatus(g_hStatus, &g_status);
}

DWORD WINAPI Handler(DWORD dwControl, DWORD, LPVOID, LPVOID)
{
    if (dwControl == SERVICE_CONTROL_STOP || dwControl == SERVICE_CONTROL_SHUTDOWN) {
        Report(SERVICE_STOP_PENDING, 0);
        if (strcmp(g_szMode, "slowstop") != 0)
            SetEvent(g_hStopEvent);
        return NO_ERROR;
    }
    if (dwControl == SERVICE_CONTROL_INTERROGATE)
        return NO_ERROR;
    return ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPSTR* argv)
{
    g_hStatus = RegisterServiceCtrlHandlerExA(argv[0], Handler, NULL);
    if (g_hStatus == NULL)
        return;
    g_hStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD dwWait = SELF_END_MS;
    if (strcmp(g_szMode, "slowstart") == 0) {
        Report(SERVICE_START_PENDING, 0);
    } else if (strcmp(g_szMode, "nostop") == 0) {
        Report(SERVICE_RUNNING, 0);
    } else {
        Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
        if (strcmp(g_szMode, "normal") == 0)
            dwWait = 10 * SELF_END_MS;
    }
    WaitForSingleObject(g_hStopEvent, dwWait);
    Report(SERVICE_STOPPED, 0);
}

// The first word after the program name.
void ReadMode()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p != NULL ? p + 1 : "";
    } else {
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    size_t n = strcspn(p, " \t");
    if (n > 0 && n < sizeof g_szMode) {
        memcpy(g_szMode, p, n);
        g_szMode[n] = '\0';
    }
}

} // namespace

int main()
{
    ReadMode();
    char szName[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{szName, ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
