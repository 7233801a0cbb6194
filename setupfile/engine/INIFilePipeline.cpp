// The per-INI install pipeline: one setup INI file installed for the device through all its
// directives. Not available in this build yet: a file handed to it is not installed.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

DWORD KINIFile::InstallSingleINIFile(LPCSTR pszINIFileName, LPCSTR pszSectionTag, DWORD* pdwReboot,
                                     BOOL bInstallApps, BOOL bShortcuts, DWORD dwAppPassMode)
{
    LOG_SCOPE("KINIFile::InstallSingleINIFile : pszINIFileName = %s, pszSectionTag = %s", pszINIFileName,
              pszSectionTag != NULL ? pszSectionTag : "");
    _log.Detail("bInstallApps = %d, bShortcuts = %d, dwAppPassMode = %lu", bInstallApps, bShortcuts, dwAppPassMode);
    if (pdwReboot != NULL) {
        *pdwReboot = 0;
    }
    _log.Failure("KINIFile::InstallSingleINIFile : the per-INI pipeline is not available in this build, nothing done");
    _log.Exit("KINIFile::InstallSingleINIFile : dwRetVal = %lu", INI_PIPELINE_NOT_INSTALLED);
    return INI_PIPELINE_NOT_INSTALLED;
}
