// Which Windows the program runs on: bitness and corrected version.
#include "foundation/system/OSVersion.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/core/SystemExports.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

typedef BOOL (WINAPI* PFN_IS_WINDOWS_81_OR_GREATER)();
typedef BOOL (WINAPI* PFN_IS_WINDOWS_VERSION_OR_GREATER)(WORD, WORD, WORD);

// GetVersionExW with the caller's record size, once more with the plain record's size when the
// system does not know the extended record.
BOOL ReadReportedVersion(OSVERSIONINFOEXW* pVersion)
{
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(pVersion))) {
        return TRUE;
    }
    pVersion->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(pVersion));
}

// A text the system keeps about its version, read from the system's view (GetSystemKeyView) so that
// this 32-bit program sees the system's own and not its WOW64 copy. FALSE when missing or empty.
BOOL ReadCurrentVersionText(LPCSTR pszName, CString& csText)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    return key.ReadString(kCurrentVersionKey, pszName, csText) > 0;
}

} // namespace

BOOL IsVistaOrGreater()
{
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    if (!ReadReportedVersion(&version)) {
        return FALSE;
    }
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5;
}

BOOL IsWindows81ByRegistryTexts(LPCSTR pszProductName, LPCSTR pszCurrentVersion)
{
    if (pszProductName != NULL && strstr(pszProductName, "8.1") != NULL) {
        return TRUE;
    }
    if (pszCurrentVersion == NULL) {
        return FALSE;
    }
    const char* pszPoint = strchr(pszCurrentVersion, '.');
    if (pszPoint == NULL) {
        return FALSE;
    }
    return atol(pszCurrentVersion) == 6 && atol(pszPoint + 1) == 3;
}

BOOL IsWindows10ByProductName(LPCSTR pszProductName)
{
    return pszProductName != NULL && strstr(pszProductName, "10") != NULL;
}

BOOL IsWindows81OrGreater()
{
    // The system's own test, where one is exported, is trusted when it says yes; otherwise the
    // registry decides, because the compatibility layer hides 8.1 from the version record.
    const char* const modules[] = {"Kernel32.dll", "ntdll.dll"};
    for (const char* pszModule : modules) {
        PFN_IS_WINDOWS_81_OR_GREATER pfnTest =
            GetSystemExportAs<PFN_IS_WINDOWS_81_OR_GREATER>(pszModule, "IsWindows8Point1OrGreater");
        if (pfnTest != NULL && pfnTest()) {
            return TRUE;
        }
    }

    CString csProductName;
    CString csCurrentVersion;
    BOOL bHaveName = ReadCurrentVersionText("ProductName", csProductName);
    BOOL bHaveVersion = ReadCurrentVersionText("CurrentVersion", csCurrentVersion);
    return IsWindows81ByRegistryTexts(bHaveName ? csProductName.GetString() : NULL,
                                      bHaveVersion ? csCurrentVersion.GetString() : NULL);
}

BOOL IsWindows10()
{
    PFN_IS_WINDOWS_VERSION_OR_GREATER pfnTest =
        GetSystemExportAs<PFN_IS_WINDOWS_VERSION_OR_GREATER>("Kernel32.dll", "IsWindowsVersionOrGreater");
    if (pfnTest != NULL && pfnTest(6, 4, 0)) {
        return TRUE;
    }

    CString csProductName;
    if (!ReadCurrentVersionText("ProductName", csProductName)) {
        return FALSE;
    }
    return IsWindows10ByProductName(csProductName);
}

void RaiseVersionToTarget(OSVERSIONINFOEXW& version, DWORD dwTargetMajor, DWORD dwTargetMinor)
{
    BOOL bBelow = version.dwMajorVersion < dwTargetMajor ||
                  (version.dwMajorVersion == dwTargetMajor && version.dwMinorVersion < dwTargetMinor);
    if (bBelow) {
        version.dwMajorVersion = dwTargetMajor;
        version.dwMinorVersion = dwTargetMinor;
    }
}

BOOL GetVersionExFixed(OSVERSIONINFOEXW* pVersion)
{
    if (pVersion == NULL || !ReadReportedVersion(pVersion)) {
        return FALSE;
    }
    // Windows 10 is counted as 6.4 so that it sorts after 8.1 whatever the manifest made the
    // system report.
    if (IsWindows10()) {
        RaiseVersionToTarget(*pVersion, 6, 4);
    } else if (IsWindows81OrGreater()) {
        RaiseVersionToTarget(*pVersion, 6, 3);
    }
    return TRUE;
}
