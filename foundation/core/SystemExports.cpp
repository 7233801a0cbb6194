// Run-time loading of system libraries from the system folder alone (the lookup in the libraries
// every process has lies in LoadedSystemExport.cpp).
#include "foundation/core/SystemExports.h"

namespace {

// The library's path in the system folder; FALSE (ERROR_MOD_NOT_FOUND) when it does not fit.
BOOL GetSystemLibraryPath(LPCSTR pszFileName, CHAR (&szPath)[MAX_PATH])
{
    UINT uLen = GetSystemDirectoryA(szPath, MAX_PATH);
    if (uLen == 0 || uLen + 1 + lstrlenA(pszFileName) >= MAX_PATH) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    lstrcatA(szPath, "\\");
    lstrcatA(szPath, pszFileName);
    return TRUE;
}

} // namespace

HMODULE LoadSystemLibrary(LPCSTR pszFileName)
{
    CHAR szPath[MAX_PATH];
    return GetSystemLibraryPath(pszFileName, szPath) ? LoadLibraryA(szPath) : NULL;
}

HMODULE LoadSystemLibraryAsData(LPCSTR pszFileName)
{
    CHAR szPath[MAX_PATH];
    return GetSystemLibraryPath(pszFileName, szPath) ? LoadLibraryExA(szPath, NULL, LOAD_LIBRARY_AS_DATAFILE) : NULL;
}

FARPROC GetKeptSystemLibraryExport(LPCSTR pszFileName, LPCSTR pszFunction)
{
    // Pinned, the library stays for the rest of the process, as the function pointers handed out
    // require; the load's own reference is given back.
    HMODULE hModule = LoadSystemLibrary(pszFileName);
    if (hModule == NULL)
        return NULL;
    HMODULE hPinned = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(hModule), &hPinned);
    FARPROC pfn = GetProcAddress(hModule, pszFunction);
    DWORD dwError = GetLastError();
    FreeLibrary(hModule);
    SetLastError(dwError);
    return pfn;
}

BOOL RestrictLibrarySearchToSystemFolder()
{
    typedef BOOL(WINAPI * PFN_SET_DEFAULT_DLL_DIRECTORIES)(DWORD);
    auto pfnSetDefault =
        GetSystemExportAs<PFN_SET_DEFAULT_DLL_DIRECTORIES>("kernel32.dll", "SetDefaultDllDirectories");
    if (pfnSetDefault != NULL && pfnSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return TRUE;
    // Windows without the call (XP, Vista, 7 without its update): the current folder at least.
    return SetDllDirectoryA("");
}
