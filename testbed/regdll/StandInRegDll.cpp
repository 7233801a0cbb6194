// A self-registering DLL for the DLL-registration tests: each call of its register and unregister
// entries appends "register <pid>" or "unregister <pid>" to the file that TESTBED_REGDLL_JOURNAL
// names, so a test tells the system's INF installer (its own process) from regsvr32.exe. As
// TESTBED_REGDLL_APPID says, registering writes the DLL's trace, HKLM
// "SOFTWARE\Classes\AppID\<its file name>" value "AppID" ("write" or "keep"), and unregistering
// removes it ("write" only).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HMODULE g_hModule = NULL;

std::string Env(const char* pszName)
{
    char sz[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA(pszName, sz, MAX_PATH);
    return n > 0 && n < MAX_PATH ? sz : "";
}

void Journal(const char* pszCall)
{
    std::string path = Env("TESTBED_REGDLL_JOURNAL");
    if (path.empty())
        return;
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    char szLine[64];
    int n = snprintf(szLine, sizeof(szLine), "%s %lu\r\n", pszCall, GetCurrentProcessId());
    DWORD dwWritten = 0;
    WriteFile(h, szLine, (DWORD)n, &dwWritten, NULL);
    CloseHandle(h);
}

std::string TraceKey()
{
    char szPath[MAX_PATH] = "";
    GetModuleFileNameA(g_hModule, szPath, MAX_PATH);
    const char* pszName = strrchr(szPath, '\\');
    return std::string("SOFTWARE\\Classes\\AppID\\") + (pszName != NULL ? pszName + 1 : szPath);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        g_hModule = hInstance;
    return TRUE;
}

extern "C" HRESULT __stdcall DllRegisterServer()
{
    Journal("register");
    std::string mode = Env("TESTBED_REGDLL_APPID");
    if (mode == "write" || mode == "keep") {
        HKEY hKey = NULL;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, TraceKey().c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL, &hKey, NULL) ==
            ERROR_SUCCESS) {
            const char szId[] = "{7E2D0000-0000-0000-0000-000000000001}";
            RegSetValueExA(hKey, "AppID", 0, REG_SZ, (const BYTE*)szId, sizeof(szId));
            RegCloseKey(hKey);
        }
    }
    return S_OK;
}

extern "C" HRESULT __stdcall DllUnregisterServer()
{
    Journal("unregister");
    if (Env("TESTBED_REGDLL_APPID") == "write")
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, TraceKey().c_str());
    return S_OK;
}
