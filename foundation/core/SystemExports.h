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

// Loads a system library from the system folder alone, never from the program's folder, the
// current folder or PATH: the program often runs elevated from a download folder, where a planted
// DLL of the same name must not be loaded. NULL on failure (ERROR_MOD_NOT_FOUND when the path
// does not fit); free with FreeLibrary.
HMODULE LoadSystemLibrary(LPCSTR pszFileName);
// The same library as data alone, for its resources (texts the system words its own way): none of
// its code runs and nothing it imports is loaded. NULL on failure; free with FreeLibrary.
HMODULE LoadSystemLibraryAsData(LPCSTR pszFileName);

// The address of pszFunction in a system library loaded through LoadSystemLibrary and kept for the
// rest of the process (for the libraries that are not loaded into every process: version.dll,
// wtsapi32.dll, userenv.dll); NULL when the library or the function is missing.
FARPROC GetKeptSystemLibraryExport(LPCSTR pszFileName, LPCSTR pszFunction);

template <typename TFunction>
TFunction GetKeptSystemLibraryExportAs(LPCSTR pszFileName, LPCSTR pszFunction)
{
    return reinterpret_cast<TFunction>(GetKeptSystemLibraryExport(pszFileName, pszFunction));
}

// Limits the process's library search to the system folder (SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32; where Windows lacks it, at least the current folder leaves the
// search). The first call of every entry point of the program and of its helper programs.
BOOL RestrictLibrarySearchToSystemFolder();
