// A Windows service for the service-control tests. Its behaviour is the first word after the
// program on its command line (so it is part of the registered image path):
//   normal     runs, and stops when asked
//   nostop     runs and accepts no control at all, so a stop is refused
//   slowstop   accepts the stop and then stays in "stop pending"
//   slowstart  stays in "start pending"
//   answer32   runs like "normal" and plays the maker's support service: while it runs, a DWORD
//   answer64   "SvcState" of 2 under HKLM "SOFTWARE\QvYORSvc" in the 32-bit (64-bit) registry view
//              becomes 7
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

// The support service's answer: an install request (2) in the view becomes "done" (7).
void AnswerInstallRequest(REGSAM samView)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QvYORSvc", 0, KEY_QUERY_VALUE | KEY_SET_VALUE | samView, &hKey) !=
        ERROR_SUCCESS)
        return;
    DWORD dwValue = 0, dwType = 0, dwSize = sizeof dwValue;
    if (RegQueryValueExA(hKey, "SvcState", NULL, &dwType, reinterpret_cast<BYTE*>(&dwValue), &dwSize) ==
            ERROR_SUCCESS &&
        dwType == REG_DWORD && dwValue == 2) {
        dwValue = 7;
        RegSetValueExA(hKey, "SvcState", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    }
    RegCloseKey(hKey);
}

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
    const REGSAM samAnswerView = strcmp(g_szMode, "answer32") == 0   ? KEY_WOW64_32KEY
                                 : strcmp(g_szMode, "answer64") == 0 ? KEY_WOW64_64KEY
                                                                     : 0;
    if (samAnswerView != 0) {
        const DWORD dwStep = 20;
        for (DWORD dwWaited = 0; dwWaited < dwWait; dwWaited += dwStep) {
            AnswerInstallRequest(samAnswerView);
            if (WaitForSingleObject(g_hStopEvent, dwStep) == WAIT_OBJECT_0)
                break;
        }
    } else {
        WaitForSingleObject(g_hStopEvent, dwWait);
    }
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
