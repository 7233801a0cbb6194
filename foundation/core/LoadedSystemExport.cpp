// The lookup of a system function in a library every process already has (SystemExports.h), in a
// file of its own: the platform's bitness queries under the helper programs' registry views need it
// alone, and a program imports what every object it links names.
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
