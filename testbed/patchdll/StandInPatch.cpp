// The test bed's stand-in for the maker's optional patch library: exports "RunSetupAppEx" (plain C
// calling convention, undecorated name), which answers STAND_IN_PATCH_RESULT plus the length of
// the command line it was given. When the environment names a marker file
// (STAND_IN_PATCH_MARKER), it also writes there its own full path, so that a test sees
// which copy ran in which process. Plain Win32, no product code.
#include <windows.h>

#include <cstring>

#define STAND_IN_PATCH_RESULT 7000

namespace {

HINSTANCE g_hSelf = nullptr;

void WriteMarker()
{
    char szMarker[MAX_PATH] = {};
    if (GetEnvironmentVariableA("STAND_IN_PATCH_MARKER", szMarker, MAX_PATH) == 0)
        return;
    char szSelf[MAX_PATH] = {};
    GetModuleFileNameA(g_hSelf, szSelf, MAX_PATH);
    HANDLE hFile = CreateFileA(szMarker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD dwWritten = 0;
    WriteFile(hFile, szSelf, static_cast<DWORD>(strlen(szSelf)), &dwWritten, nullptr);
    CloseHandle(hFile);
}

} // namespace

extern "C" __declspec(dllexport) int RunSetupAppEx(const char* pszCommandLine)
{
    WriteMarker();
    return STAND_IN_PATCH_RESULT + (pszCommandLine != nullptr ? static_cast<int>(strlen(pszCommandLine)) : 0);
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        g_hSelf = hInstance;
    return TRUE;
}
