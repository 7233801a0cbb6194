// Stand-ins for members that other parts of the engine provide: each logs that it did nothing and
// answers failure.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

// Answers five member calls of the INI, cabinet and custom-file classes with a failure line and a
// fixed result. The arguments go to the log alone, and no member state is read or changed. The
// result differs by method: DoInstallAppSectionOnly gives 1, InstallINFRegisterDLLsSection gives 0
// and the two BOOL methods give FALSE. SetupUninstallIniDefinedCabs returns nothing, so its
// failure shows in the log alone.
DWORD KINIFile::DoInstallAppSectionOnly(LPCSTR pszINIFileName, DWORD dwPassMode)
{
    LOG_SCOPE("KINIFile::DoInstallAppSectionOnly : pszINIFileName = %s, dwPassMode = %lX", pszINIFileName,
              dwPassMode);
    _log.Failure("no application lines run yet: nothing done");
    return 1;
}

DWORD KINIFile::InstallINFRegisterDLLsSection(LPCSTR pszInstallSection, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::InstallINFRegisterDLLsSection : pszInstallSection = %s, dwFlags = %lu", pszInstallSection,
              dwFlags);
    _log.Failure("no DLL registration directives yet: nothing done");
    return 0;
}

void CCabFile::SetupUninstallIniDefinedCabs(LPCSTR pszUninstallINIFile)
{
    LOG_SCOPE("CCabFile::SetupUninstallIniDefinedCabs : pszUninstallINIFile = %s", pszUninstallINIFile);
    _log.Failure("no cabinet record yet: nothing done");
}

BOOL CCabFile::UninstallIniDefinedCabs(LPCSTR pszINIFileName)
{
    LOG_SCOPE("CCabFile::UninstallIniDefinedCabs : pszINIFileName = %s", pszINIFileName);
    _log.Failure("no cabinet record yet: nothing done");
    return FALSE;
}

BOOL CINICustomFile::IsDisableOnUninstallRegValue(LPCSTR pszINIData)
{
    LOG_SCOPE("CINICustomFile::IsDisableOnUninstallRegValue : pszINIData = %s", pszINIData);
    _log.Failure("no custom preprocessing yet: nothing done");
    return FALSE;
}
