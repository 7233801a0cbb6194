// Starting a child whose life is tied to this process: when this process goes, however it goes
// (a caller that ends it included), the system ends the child too. The child's own children are
// not tied: they run on as they would.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <windows.h>

// Starts pszProgram with the command line pszLine in pszFolder (CreateProcess, no handles
// inherited) inside a job that ends it when its last handle closes; *phJob receives that handle,
// which the caller keeps for as long as the child may run. Where the system cannot put the child
// in such a job (an older Windows inside a job of its own that allows no other), the child still
// runs, untied, and the reason is logged. FALSE (logged, the last error set) when the child could
// not be started.
BOOL StartTiedChild(LPCSTR pszProgram, LPSTR pszLine, LPCSTR pszFolder, PROCESS_INFORMATION* pInfo,
                    CKernelHandle* phJob);
