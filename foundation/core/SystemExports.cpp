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

HMODULE LoadSystemLibrary(LPCSTR pszFileName)
{
    CHAR szPath[MAX_PATH];
    UINT uLen = GetSystemDirectoryA(szPath, MAX_PATH);
    if (uLen == 0 || uLen + 1 + lstrlenA(pszFileName) >= MAX_PATH) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    lstrcatA(szPath, "\\");
    lstrcatA(szPath, pszFileName);
    return LoadLibraryA(szPath);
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
