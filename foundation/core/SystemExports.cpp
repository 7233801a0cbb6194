// Run-time lookup of system functions that older Windows versions lack.
#include "foundation/core/SystemExports.h"

FARPROC GetSystemExport(LPCSTR pszModule, LPCSTR pszFunction)
{
    // Only libraries every process already has are asked for, so no reference is taken and none
    // needs releasing. A NULL module handle must not reach GetProcAddress: it would search the
    // program's own exports instead.
    HMODULE hModule = GetModuleHandleA(pszModule);
    if (hModule == NULL) {
        return NULL;
    }
    return GetProcAddress(hModule, pszFunction);
}
