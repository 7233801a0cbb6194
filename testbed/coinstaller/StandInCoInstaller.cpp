// The test bed's stand-in for a package's co-installer library, for the WaveRT call. Every build
// appends "attach <its file name>" to the file that TESTBED_DLL_JOURNAL names when it is loaded, so
// that a test sees which libraries were loaded at all. Built with TESTBED_MARK_EXPORT it exports
// "GetCoInstID"; with TESTBED_CALL_EXPORT also "VistaWaveRTWA", which appends "call <argument>".
// Plain Win32, no product code; exports undecorated (linked with --kill-at).
#include <windows.h>

namespace {

HINSTANCE g_hInstance = nullptr;

void Journal(const char* pszWhat, const char* pszText)
{
    char szPath[MAX_PATH];
    DWORD cch = GetEnvironmentVariableA("TESTBED_DLL_JOURNAL", szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    HANDLE hFile = CreateFileA(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile, pszWhat, lstrlenA(pszWhat), &dwWritten, nullptr);
    WriteFile(hFile, " ", 1, &dwWritten, nullptr);
    WriteFile(hFile, pszText, lstrlenA(pszText), &dwWritten, nullptr);
    WriteFile(hFile, "\r\n", 2, &dwWritten, nullptr);
    CloseHandle(hFile);
}

} // namespace

#ifdef TESTBED_MARK_EXPORT
extern "C" __declspec(dllexport) DWORD WINAPI GetCoInstID() { return 7; }
#endif

#ifdef TESTBED_CALL_EXPORT
extern "C" __declspec(dllexport) DWORD WINAPI VistaWaveRTWA(const char* pszDeviceID)
{
    Journal("call", pszDeviceID != nullptr ? pszDeviceID : "(null)");
    return 0;
}
#endif

extern "C" __declspec(dllexport) DWORD WINAPI SomethingElse() { return 1; }

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hInstance = hInstance;
        char szPath[MAX_PATH] = {};
        GetModuleFileNameA(hInstance, szPath, MAX_PATH);
        const char* pszName = szPath;
        for (const char* p = szPath; *p; ++p)
            if (*p == '\\' || *p == '/')
                pszName = p + 1;
        Journal("attach", pszName);
    }
    return TRUE;
}
