// The run-time loader of the device-installation libraries: the one instance, the system-folder
// loading, and the export lookups that the forwarders (CDynamicApiForwarders.cpp) go through.
#include "device/CDynamicApi.h"

#include "device/inf/InfTaskReader.h"
#include "foundation/core/SystemExports.h"
#include "foundation/process/ToolhelpApi.h"

const char* const DYNAMIC_API_LIBRARY_FILE[DYNAMIC_API_LIBRARY_COUNT] = {
    "SETUPAPI.DLL", "CFGMGR32.DLL", "KERNEL32.DLL", "NEWDEV.DLL"};

namespace {

CDynamicApi g_dynamicApi;

void FreeLibraryKeepingError(HMODULE hModule)
{
    DWORD dwLastError = GetLastError();
    FreeLibrary(hModule);
    SetLastError(dwLastError);
}

// The foundation's process finders reach Toolhelp through these. They are handed over when the
// program starts rather than in InitDynamicApi, because the one-shot modes find processes before
// the run loads its libraries; like every forwarder, they load KERNEL32 on demand.
HANDLE LoaderCreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID)
{
    return GetDynamicApi()->KCreateToolhelp32Snapshot(dwFlags, th32ProcessID);
}
BOOL LoaderProcess32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    return GetDynamicApi()->KProcess32First(hSnapshot, lppe);
}
BOOL LoaderProcess32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe)
{
    return GetDynamicApi()->KProcess32Next(hSnapshot, lppe);
}
BOOL LoaderModule32First(HANDLE hSnapshot, LPMODULEENTRY32 lpme)
{
    return GetDynamicApi()->KModule32First(hSnapshot, lpme);
}
BOOL LoaderModule32Next(HANDLE hSnapshot, LPMODULEENTRY32 lpme)
{
    return GetDynamicApi()->KModule32Next(hSnapshot, lpme);
}

struct CToolhelpRegistrar {
    CToolhelpRegistrar()
    {
        TOOLHELP_API_TABLE& table = GetToolhelpApi();
        table.pfnCreateToolhelp32Snapshot = LoaderCreateToolhelp32Snapshot;
        table.pfnProcess32First = LoaderProcess32First;
        table.pfnProcess32Next = LoaderProcess32Next;
        table.pfnModule32First = LoaderModule32First;
        table.pfnModule32Next = LoaderModule32Next;
        // The scheduled task reads the setup files' HKCU lines through the INF reader, handed
        // down the same way.
        HandTaskInfReaderDown();
    }
} g_toolhelpRegistrar;

} // namespace

CDynamicApi* GetDynamicApi() { return &g_dynamicApi; }

void InitDynamicApi(ULONGLONG* pdwSetupConfig) { g_dynamicApi.Initialize(pdwSetupConfig); }

void UnloadDynamicApi() { g_dynamicApi.FreeLibraries(); }

// ---------------------------------------------------------------------------------------------
// Loading

BOOL CDynamicApi::Initialize(ULONGLONG* pdwSetupConfig)
{
    // Freeing rather than forgetting handles keeps a second call from leaking library references.
    FreeLibraries();
    LoadSetupApi();
    LoadCfgMgr();
    return LoadKernel32();
}

BOOL CDynamicApi::LoadSetupApi() { return LoadLibraryOnce(m_hSetupApi, DYNAMIC_API_SETUPAPI); }
BOOL CDynamicApi::LoadCfgMgr() { return LoadLibraryOnce(m_hCfgMgr, DYNAMIC_API_CFGMGR); }
BOOL CDynamicApi::LoadKernel32() { return LoadLibraryOnce(m_hKernel32, DYNAMIC_API_KERNEL32); }

void CDynamicApi::FreeLibraries()
{
    HMODULE* aphModule[] = {&m_hSetupApi, &m_hCfgMgr, &m_hKernel32};
    if (m_hSetupApi)
        ++m_dwSetupApiFrees;
    for (HMODULE* phModule : aphModule) {
        if (*phModule) {
            FreeLibrary(*phModule);
            *phModule = NULL;
        }
    }
}

void CDynamicApi::SetLibraryName(DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszFileName)
{
    if (eLibrary != DYNAMIC_API_NEWDEV) {
        HMODULE& hModule = Handle(eLibrary);
        if (hModule) {
            if (eLibrary == DYNAMIC_API_SETUPAPI)
                ++m_dwSetupApiFrees;
            FreeLibrary(hModule);
            hModule = NULL;
        }
    }
    m_apszLibraryName[eLibrary] = pszFileName;
}

LPCSTR CDynamicApi::GetLibraryName(DYNAMIC_API_LIBRARY eLibrary) const
{
    return m_apszLibraryName[eLibrary] ? m_apszLibraryName[eLibrary]
                                       : DYNAMIC_API_LIBRARY_FILE[eLibrary];
}

BOOL CDynamicApi::LoadLibraryOnce(HMODULE& hModule, DYNAMIC_API_LIBRARY eLibrary)
{
    if (!hModule)
        hModule = LoadSystemLibrary(GetLibraryName(eLibrary));
    return hModule != NULL;
}

HMODULE& CDynamicApi::Handle(DYNAMIC_API_LIBRARY eLibrary)
{
    switch (eLibrary) {
    case DYNAMIC_API_CFGMGR:
        return m_hCfgMgr;
    case DYNAMIC_API_KERNEL32:
        return m_hKernel32;
    default:
        return m_hSetupApi;
    }
}

FARPROC CDynamicApi::FindExport(DYNAMIC_API_LIBRARY eLibrary, LPCSTR pszExport)
{
    HMODULE& hModule = Handle(eLibrary);
    if (!LoadLibraryOnce(hModule, eLibrary))
        return NULL;
    // Looked up on every call: the libraries may be freed and loaded again during the run.
    return GetProcAddress(hModule, pszExport);
}

FARPROC CDynamicApi::FindNewDevExport(LPCSTR pszExport, HMODULE* phNewDev)
{
    *phNewDev = NULL;
    HMODULE hNewDev = LoadSystemLibrary(GetLibraryName(DYNAMIC_API_NEWDEV));
    if (!hNewDev)
        return NULL;
    FARPROC pfn = GetProcAddress(hNewDev, pszExport);
    if (!pfn) {
        FreeLibraryKeepingError(hNewDev);
        return NULL;
    }
    *phNewDev = hNewDev;
    return pfn;
}

void CDynamicApi::FreeNewDev(HMODULE hNewDev)
{
    if (hNewDev)
        FreeLibraryKeepingError(hNewDev);
}
