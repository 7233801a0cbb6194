// The ways this program restarts Windows: at once (ExitWindowsEx with the shutdown privilege), by
// the system's restart question (SetupPromptReboot), or by a fresh instance that asks it. They go through this table, so that a
// test can see a restart requested without the machine (or the test's Wine prefix) going down.
#pragma once

#include <windows.h>

// The arguments of the instance that asks the restart question when this one could not.
#define DOREBOOT_SWITCH " -DOREBOOT"
// SetupPromptReboot's failure result.
constexpr int PROMPT_REBOOT_FAILED = -1;

struct RESTART_API_TABLE {
    // Enables "SeShutdownPrivilege" in the process token; FALSE when that failed.
    BOOL (*pfnEnableShutdownPrivilege)();
    BOOL (*pfnExitWindowsEx)(UINT uFlags, DWORD dwReason);
    // The system's restart question without a file queue, not scan-only; PROMPT_REBOOT_FAILED on failure.
    int (*pfnSetupPromptReboot)(HWND hwndOwner);
    // Starts the program again with DOREBOOT_SWITCH and waits for it; SpawnAnotherYOR's result.
    DWORD (*pfnSpawnRestartQuestion)(LPCSTR pszProgramPath);
};

// The table in use; tests replace entries and must restore them.
RESTART_API_TABLE& GetRestartApi();
const RESTART_API_TABLE& GetRealRestartApi();
