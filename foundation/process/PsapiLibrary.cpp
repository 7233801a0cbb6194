// Loading "PSAPI.dll" from the system folder and walking the processes through it.
#include "foundation/process/PsapiLibrary.h"

#include "foundation/core/SystemExports.h"

#include <cstring>

namespace {

typedef BOOL(WINAPI* PFN_QUERYFULLPROCESSIMAGENAMEA)(HANDLE, DWORD, LPSTR, PDWORD);
typedef BOOL(WINAPI* PFN_ISWOW64PROCESS)(HANDLE, PBOOL);

// FALSE also stands for a missing export or a failed query, so the caller cannot tell "not WOW64"
// from "unknown".
BOOL IsWow64(PFN_ISWOW64PROCESS pfnIsWow64, HANDLE hProcess)
{
    BOOL bWow64 = FALSE;
    return pfnIsWow64 != NULL && pfnIsWow64(hProcess, &bWow64) && bWow64;
}

} // namespace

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
        // Only the requested bits are tested: 0x5 checks EnumProcesses and GetModuleBaseNameA and
        // passes over the other two.
        if ((dwNeeded & entry.dwBit) && !entry.bPresent) {
            // wsprintfA is given no buffer size, so the text must fit m_szMissing: the longest
            // name here makes 42 characters plus the terminator, of 64. The returned pointer is
            // into this object and lives no longer than it.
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
    // The system reports bytes, not ids: 400 bytes are 100 ids. The cap below keeps a caller's
    // loop inside the table.
    dwCount = dwBytes / sizeof(DWORD);
    if (dwCount > PSAPI_MAX_PROCESSES)
        dwCount = PSAPI_MAX_PROCESSES;
    return TRUE;
}

BOOL CPsapiLibrary::GetFirstModule(HANDLE hProcess, HMODULE& hModule) const
{
    DWORD dwNeeded = 0;
    // There is room for one handle only; the call still succeeds when the process has more
    // modules, so dwNeeded is not looked at.
    return pfnEnumProcessModules != NULL &&
           pfnEnumProcessModules(hProcess, &hModule, sizeof hModule, &dwNeeded);
}

DWORD CPsapiLibrary::GetImageName(HANDLE hProcess, BOOL bFullPath, LPSTR pszName, DWORD cchName) const
{
    if (pszName == NULL || cchName == 0)
        return 0;
    pszName[0] = '\0';
    static const auto pfnQuery =
        GetSystemExportAs<PFN_QUERYFULLPROCESSIMAGENAMEA>("kernel32.dll", "QueryFullProcessImageNameA");
    if (pfnQuery == NULL) {
        HMODULE hModule = NULL;
        const PFN_GETMODULEFILENAMEEXA pfnName = bFullPath ? pfnGetModuleFileNameExA : pfnGetModuleBaseNameA;
        if (pfnName == NULL || !GetFirstModule(hProcess, hModule))
            return 0;
        return pfnName(hProcess, hModule, pszName, cchName);
    }
    static const auto pfnIsWow64 = GetSystemExportAs<PFN_ISWOW64PROCESS>("kernel32.dll", "IsWow64Process");
    // Both halves matter: in a 64-bit program or on 32-bit Windows the first is FALSE and no
    // process is refused here.
    if (IsWow64(pfnIsWow64, GetCurrentProcess()) && !IsWow64(pfnIsWow64, hProcess))
        return 0;
    // Goes in as the buffer size, which must hold the whole path even when only the file name is
    // wanted.
    DWORD cch = cchName;
    if (!pfnQuery(hProcess, 0, pszName, &cch)) {
        pszName[0] = '\0';
        return 0;
    }
    if (!bFullPath) {
        const char* pszSlash = strrchr(pszName, '\\');
        // The two ranges overlap, hence memmove; the last + 1 carries the terminator.
        // "C:\Tools\app.exe" moves 8 bytes and the result is 7.
        if (pszSlash != NULL)
            memmove(pszName, pszSlash + 1, strlen(pszSlash + 1) + 1);
    }
    return static_cast<DWORD>(strlen(pszName));
}
