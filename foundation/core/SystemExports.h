// Run-time lookup of system functions that older Windows versions lack, so that the program still
// starts there and simply goes without them.
#pragma once

#include <windows.h>

// The address of pszFunction in the already loaded system library pszModule ("Kernel32.dll",
// "ntdll.dll"); NULL when the library is not loaded or does not export the function.
FARPROC GetSystemExport(LPCSTR pszModule, LPCSTR pszFunction);

// The same, cast to the caller's function pointer type.
template <typename TFunction>
TFunction GetSystemExportAs(LPCSTR pszModule, LPCSTR pszFunction)
{
    return reinterpret_cast<TFunction>(GetSystemExport(pszModule, pszFunction));
}
