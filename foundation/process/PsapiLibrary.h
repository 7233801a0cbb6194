// The process-status library "PSAPI.dll", loaded by name when needed (older Windows may lack it or
// one of its exports), with the process walks that the process finders and instance counts share.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <windows.h>

// At most this many process ids are listed per walk.
constexpr DWORD PSAPI_MAX_PROCESSES = 1024;

class CPsapiLibrary {
public:
    typedef BOOL(WINAPI* PFN_ENUMPROCESSES)(DWORD*, DWORD, DWORD*);
    typedef BOOL(WINAPI* PFN_ENUMPROCESSMODULES)(HANDLE, HMODULE*, DWORD, DWORD*);
    typedef DWORD(WINAPI* PFN_GETMODULEBASENAMEA)(HANDLE, HMODULE, LPSTR, DWORD);
    typedef DWORD(WINAPI* PFN_GETMODULEFILENAMEEXA)(HANDLE, HMODULE, LPSTR, DWORD);

    // Loads the library and looks up its four exports; FALSE when the library does not load.
    // A missing export leaves its pointer NULL.
    BOOL Load();

    // The ids of the running processes into a PSAPI_MAX_PROCESSES table; FALSE when the listing
    // fails.
    BOOL ListProcessIds(DWORD (&dwIds)[PSAPI_MAX_PROCESSES], DWORD& dwCount) const;
    // The first module of the process (its executable); FALSE when it cannot be had.
    BOOL GetFirstModule(HANDLE hProcess, HMODULE& hModule) const;

    PFN_ENUMPROCESSES pfnEnumProcesses = NULL;
    PFN_ENUMPROCESSMODULES pfnEnumProcessModules = NULL;
    PFN_GETMODULEBASENAMEA pfnGetModuleBaseNameA = NULL;
    PFN_GETMODULEFILENAMEEXA pfnGetModuleFileNameExA = NULL;

private:
    CLibraryHandle m_hLibrary;
};
