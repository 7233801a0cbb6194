// The real restart calls. SetupPromptReboot is looked up at run time so that the program does
// not depend on the device-installation library at load.
#include "app/RestartApi.h"

namespace {

BOOL RealEnableShutdownPrivilege()
{
    HANDLE hToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
        return FALSE;
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    BOOL bRetVal = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid);
    if (bRetVal) {
        AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr);
        // AdjustTokenPrivileges succeeds also when it could not enable the privilege.
        bRetVal = GetLastError() == ERROR_SUCCESS;
    }
    CloseHandle(hToken);
    return bRetVal;
}

BOOL RealExitWindowsEx(UINT uFlags, DWORD dwReason)
{
    return ExitWindowsEx(uFlags, dwReason);
}

typedef INT(WINAPI* PFN_SETUP_PROMPT_REBOOT)(PVOID FileQueue, HWND Owner, BOOL ScanOnly);

int RealSetupPromptReboot(HWND hwndOwner)
{
    HMODULE hSetupApi = LoadLibraryA("setupapi.dll");
    if (hSetupApi == NULL)
        return PROMPT_REBOOT_FAILED;
    auto pfn = reinterpret_cast<PFN_SETUP_PROMPT_REBOOT>(GetProcAddress(hSetupApi, "SetupPromptReboot"));
    int nRetVal = pfn ? pfn(nullptr, hwndOwner, FALSE) : PROMPT_REBOOT_FAILED;
    FreeLibrary(hSetupApi);
    return nRetVal;
}

const RESTART_API_TABLE kRealRestartApi = {RealEnableShutdownPrivilege, RealExitWindowsEx, RealSetupPromptReboot};
RESTART_API_TABLE g_restartApi = kRealRestartApi;

} // namespace

RESTART_API_TABLE& GetRestartApi()
{
    return g_restartApi;
}

const RESTART_API_TABLE& GetRealRestartApi()
{
    return kRealRestartApi;
}
