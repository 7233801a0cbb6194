// The test bed's stand-in for the maker's optional patch library: exports "RunSetupAppEx" (plain C
// calling convention, undecorated name), which answers STAND_IN_PATCH_RESULT plus the length of
// the command line it was given. Plain Win32, no product code.
#include <windows.h>

#include <cstring>

#define STAND_IN_PATCH_RESULT 7000

extern "C" __declspec(dllexport) int RunSetupAppEx(const char* pszCommandLine)
{
    return STAND_IN_PATCH_RESULT + (pszCommandLine != nullptr ? static_cast<int>(strlen(pszCommandLine)) : 0);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
