// Applying one section of the open setup INI file to the engine's current device: its registry
// lines go under the device's driver key where they say HKR.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

// Applies a section of the open INI file with the device's driver key at hand, and forwards cab
// and WaveRT work to the classes that do it. ProcessINIFile passes its work as a callback to
// WithDriverKey, which opens the key, runs the callback and closes the key.
DWORD KINIFile::ProcessINIFile(LPCSTR pszInstallSection, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::ProcessINIFile : pszInstallSection = %s", pszInstallSection);
    const DWORD dwRetVal = WithDriverKey(
        [&](HKEY hDriverKey) { return InstallRegistryAndFiles(pszInstallSection, hDriverKey, dwFlags); });
    _log.Exit("KINIFile::ProcessINIFile : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

BOOL KINIFile::InstallIniDefinedCabs(LPCSTR pszINIFileName, LPCSTR pszInstallSection, LPCSTR pszFolder,
                                     DWORD dwUnused)
{
    LOG_SCOPE("KINIFile::InstallIniDefinedCabs : pszINIFileName = %s", pszINIFileName != NULL ? pszINIFileName : "");
    // The class qualifier is essential: without it this method would call itself without end.
    BOOL bRetVal = CCabFile::InstallIniDefinedCabs(pszINIFileName, pszInstallSection, pszFolder, dwUnused);
    _log.Exit("KINIFile::InstallIniDefinedCabs : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::ProcessWaveRTINIFile(LPCSTR pszINIFilePath, LPCSTR pszDeviceID)
{
    LOG_SCOPE("KINIFile::ProcessWaveRTINIFile : pszINIFilePath = %s", pszINIFilePath != NULL ? pszINIFilePath : "");
    // The qualifier selects the version taking a path and device ID, not the engine's own, which
    // takes a section and flags.
    BOOL bRetVal = CVistaWaveRT::ProcessINIFile(pszINIFilePath, pszDeviceID);
    _log.Exit("KINIFile::ProcessWaveRTINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD KINIFile::WithDriverKey(const std::function<DWORD(HKEY)>& fnWork)
{
    HKEY hDriverKey = RegOpenClassDeviceKey();
    const BOOL bKeyOpen = hDriverKey != NULL && hDriverKey != INVALID_HANDLE_VALUE;
    // The work runs even when the key did not open, so each callback must accept NULL. It must not
    // keep the handle, which is closed right after.
    const DWORD dwRetVal = fnWork(bKeyOpen ? hDriverKey : NULL);
    if (bKeyOpen) {
        CloseClassDeviceKey();
    }
    return dwRetVal;
}
