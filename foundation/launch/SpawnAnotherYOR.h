// Starting another instance of this program (elevated on Vista and later): the hand-over to the
// inner and per-OS installers, the uninstallers and the exit-time starts. CSetupApp::SpawnAnotherYOR
// forwards here.
#pragma once

#include "foundation/setup/RetValBits.h"

#include <windows.h>

// The text limit of the quoted program path and of the argument text (characters).
constexpr int SPAWN_ANOTHER_YOR_MAX_TEXT = 2599;

// Starts the program with the arguments; returns the child's exit code (when waited for) ORed
// with RETVAL_SPAWNAPP_SUCCESS, or 0 when it could not be started. The wait ends at the latest
// after SPAWNAPP_LONGEST_WAIT_MS; a child still running then gives the still-active code.
DWORD SpawnAnotherYOR(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess);
