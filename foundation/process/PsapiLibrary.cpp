// Loading "PSAPI.dll" from the system folder and walking the processes through it.
#include "foundation/process/PsapiLibrary.h"

#include "foundation/core/SystemExports.h"

BOOL CPsapiLibrary::Load()
{
    m_hLibrary.Reset(LoadSystemLibrary("PSAPI.dll"));
    if (!m_hLibrary.IsValid())
        return FALSE;
    HMODULE h = m_hLibrary.Get();
    pfnEnumProcesses = reinterpret_cast<PFN_ENUMPROCESSES>(GetProcAddress(h, "EnumProcesses"));
    pfnEnumProcessModules = reinterpret_cast<PFN_ENUMPROCESSMODULES>(GetProcAddress(h, "EnumProcessModules"));
    pfnGetModuleBaseNameA = reinterpret_cast<PFN_GETMODULEBASENAMEA>(GetProcAddress(h, "GetModuleBaseNameA"));
    pfnGetModuleFileNameExA = reinterpret_cast<PFN_GETMODULEFILENAMEEXA>(GetProcAddress(h, "GetModuleFileNameExA"));
    return TRUE;
}

LPCSTR CPsapiLibrary::LoadFor(DWORD dwNeeded)
{
    if (!Load())
        return "Failed to load PSAPI.dll file";
    const struct {
        DWORD dwBit;
        BOOL bPresent;
        LPCSTR pszName;
    } exports[] = {
        {PSAPI_ENUM_PROCESSES, pfnEnumProcesses != NULL, "EnumProcesses"},
        {PSAPI_ENUM_PROCESS_MODULES, pfnEnumProcessModules != NULL, "EnumProcessModules"},
        {PSAPI_GET_MODULE_BASE_NAME, pfnGetModuleBaseNameA != NULL, "GetModuleBaseNameA"},
        {PSAPI_GET_MODULE_FILE_NAME_EX, pfnGetModuleFileNameExA != NULL, "GetModuleFileNameExA"},
    };
    for (const auto& entry : exports) {
        if ((dwNeeded & entry.dwBit) && !entry.bPresent) {
            wsprintfA(m_szMissing, "Failed to load export %s", entry.pszName);
            return m_szMissing;
        }
    }
    return NULL;
}

BOOL CPsapiLibrary::ListProcessIds(DWORD (&dwIds)[PSAPI_MAX_PROCESSES], DWORD& dwCount) const
{
    dwCount = 0;
    DWORD dwBytes = 0;
    if (pfnEnumProcesses == NULL || !pfnEnumProcesses(dwIds, sizeof dwIds, &dwBytes))
        return FALSE;
    dwCount = dwBytes / sizeof(DWORD);
    if (dwCount > PSAPI_MAX_PROCESSES)
        dwCount = PSAPI_MAX_PROCESSES;
    return TRUE;
}

BOOL CPsapiLibrary::GetFirstModule(HANDLE hProcess, HMODULE& hModule) const
{
    DWORD dwNeeded = 0;
    return pfnEnumProcessModules != NULL &&
           pfnEnumProcessModules(hProcess, &hModule, sizeof hModule, &dwNeeded);
}
