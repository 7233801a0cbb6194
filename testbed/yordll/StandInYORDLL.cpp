// The test bed's stand-in for the maker's optional helper library: exports "IsTlvrACLinkDevice"
// (plain C calling convention, undecorated name). Its answer can be steered by the device ID:
// an ID containing "DEV_10" followed by two hexadecimal digits answers that number ("DEV_1001"
// answers 1, "DEV_10FF" 255); any other ID answers 0. Built without the export (TESTBED_NO_EXPORT)
// it is a library that lacks it. Plain Win32, no product code.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#ifndef TESTBED_NO_EXPORT
extern "C" __declspec(dllexport) int IsTlvrACLinkDevice(const char* pszDeviceID)
{
    if (pszDeviceID == nullptr)
        return 0;
    const char* pszTag = strstr(pszDeviceID, "DEV_10");
    if (pszTag == nullptr || strlen(pszTag) < 8)
        return 0;
    char szHex[3] = {pszTag[6], pszTag[7], '\0'};
    char* pszEnd = nullptr;
    long nValue = strtol(szHex, &pszEnd, 16);
    return *pszEnd == '\0' ? static_cast<int>(nValue) : 0;
}
#else
extern "C" __declspec(dllexport) int SomethingElse(const char*) { return 1; }
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
