// The process-status library "PSAPI.dll", loaded by name when needed (older Windows may lack it or
// one of its exports), with the process walks that the process finders and instance counts share.
#pragma once

#include "foundation/core/OwnedHandles.h"

#include <windows.h>

// At most this many process ids are listed per walk.
constexpr DWORD PSAPI_MAX_PROCESSES = 1024;

// The exports a walk needs, for CPsapiLibrary::LoadFor.
constexpr DWORD PSAPI_ENUM_PROCESSES = 0x1;
constexpr DWORD PSAPI_ENUM_PROCESS_MODULES = 0x2;
constexpr DWORD PSAPI_GET_MODULE_BASE_NAME = 0x4;
constexpr DWORD PSAPI_GET_MODULE_FILE_NAME_EX = 0x8;

class CPsapiLibrary {
public:
    typedef BOOL(WINAPI* PFN_ENUMPROCESSES)(DWORD*, DWORD, DWORD*);
    typedef BOOL(WINAPI* PFN_ENUMPROCESSMODULES)(HANDLE, HMODULE*, DWORD, DWORD*);
    typedef DWORD(WINAPI* PFN_GETMODULEBASENAMEA)(HANDLE, HMODULE, LPSTR, DWORD);
    typedef DWORD(WINAPI* PFN_GETMODULEFILENAMEEXA)(HANDLE, HMODULE, LPSTR, DWORD);

    // Loads the library and looks up its four exports; FALSE when the library does not load.
    // A missing export leaves its pointer NULL.
    BOOL Load();

    // Loads the library and checks the exports named by dwNeeded (PSAPI_* bits) in the order of
    // the bits. NULL when all are there; else the line to log: "Failed to load PSAPI.dll file" or
    // "Failed to load export <name>" for the first one missing.
    LPCSTR LoadFor(DWORD dwNeeded);
    BOOL IsLoaded() const { return m_hLibrary.IsValid(); }

    // The ids of the running processes into a PSAPI_MAX_PROCESSES table; FALSE when the listing
    // fails.
    BOOL ListProcessIds(DWORD (&dwIds)[PSAPI_MAX_PROCESSES], DWORD& dwCount) const;
    // The first module of the process (its executable); FALSE when it cannot be had.
    BOOL GetFirstModule(HANDLE hProcess, HMODULE& hModule) const;
    // The path (bFullPath) or the file name of the process's executable; its length, 0 when it cannot
    // be had. Asked of the system's image-name query where Windows has one (one question to the
    // kernel), else read from the first module, which reads the other process's memory several
    // times. A 32-bit process on 64-bit Windows gets no name of a 64-bit process, as the module list
    // gives it none either. The module exports are needed only where the query is missing.
    DWORD GetImageName(HANDLE hProcess, BOOL bFullPath, LPSTR pszName, DWORD cchName) const;

    PFN_ENUMPROCESSES pfnEnumProcesses = NULL;
    PFN_ENUMPROCESSMODULES pfnEnumProcessModules = NULL;
    PFN_GETMODULEBASENAMEA pfnGetModuleBaseNameA = NULL;
    PFN_GETMODULEFILENAMEEXA pfnGetModuleFileNameExA = NULL;

private:
    CLibraryHandle m_hLibrary;
    char m_szMissing[64] = "";
};
