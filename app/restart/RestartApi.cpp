// The real restart calls. SetupPromptReboot is looked up at run time so that the program does
// not depend on the device-installation library at load.
#include "app/restart/RestartApi.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/system/Privilege.h"

namespace {

// Fills the restart table with the real Windows calls and the start of a second instance. Callers
// reach them through GetRestartApi, whose table can be changed, while a constant copy keeps the
// real entries for putting them back.
BOOL RealEnableShutdownPrivilege()
{
    return EnableOwnProcessPrivilege(SE_SHUTDOWN_NAME);
}

BOOL RealExitWindowsEx(UINT uFlags, DWORD dwReason)
{
    return ExitWindowsEx(uFlags, dwReason);
}

typedef INT(WINAPI* PFN_SETUP_PROMPT_REBOOT)(PVOID FileQueue, HWND Owner, BOOL ScanOnly);

int RealSetupPromptReboot(HWND hwndOwner)
{
    // Has to stay in scope until the call below returns, since the function's address is valid
    // only while the library is loaded.
    CLibraryHandle setupApi(LoadSystemLibrary("setupapi.dll"));
    if (setupApi.Get() == NULL)
        return PROMPT_REBOOT_FAILED;
    auto pfn = reinterpret_cast<PFN_SETUP_PROMPT_REBOOT>(GetProcAddress(setupApi.Get(), "SetupPromptReboot"));
    // A missing export gives the same result as a missing library, so callers have one failure
    // value to test.
    return pfn ? pfn(nullptr, hwndOwner, FALSE) : PROMPT_REBOOT_FAILED;
}

DWORD RealSpawnRestartQuestion(LPCSTR pszProgramPath)
{
    return SpawnAnotherYOR(pszProgramPath, DOREBOOT_SWITCH, TRUE);
}

const RESTART_API_TABLE kRealRestartApi = {RealEnableShutdownPrivilege, RealExitWindowsEx, RealSetupPromptReboot,
                                           RealSpawnRestartQuestion};
// A copy, not a reference: replacing an entry here leaves kRealRestartApi intact.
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
