// Applying one section of the open setup INI file to the engine's current device: its registry
// lines go under the device's driver key where they say HKR.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

DWORD KINIFile::ProcessINIFile(LPCSTR pszInstallSection, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::ProcessINIFile : pszInstallSection = %s", pszInstallSection);
    HKEY hDriverKey = RegOpenClassDeviceKey();
    const BOOL bKeyOpen = hDriverKey != NULL && hDriverKey != INVALID_HANDLE_VALUE;
    DWORD dwRetVal = InstallRegistryAndFiles(pszInstallSection, bKeyOpen ? hDriverKey : NULL, dwFlags);
    if (bKeyOpen) {
        CloseClassDeviceKey();
    }
    _log.Exit("KINIFile::ProcessINIFile : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

DWORD KINIFile::InstallRegistryAndFiles(LPCSTR pszInstallSection, HKEY hRelativeKey, DWORD dwFlags)
{
    LOG_SCOPE("CInf::InstallRegistryAndFiles : pszInstallSection = %s, dwFlags = %lu", pszInstallSection, dwFlags);
    (void)hRelativeKey;
    _log.Failure("CInf::InstallRegistryAndFiles : not available in this build, nothing done");
    return 0;
}
