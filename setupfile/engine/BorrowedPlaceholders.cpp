// Stand-ins for members that other work of the engine brings: each logs that it did nothing and
// answers failure, so that no step reads as done before its real member is in the build.
#include "setupfile/CINICustomFile.h"
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

BOOL KINIFile::GetUninstallerPath(LPCSTR pszINIInstallPath)
{
    LOG_SCOPE("KINIFile::GetUninstallerPath : pszINIInstallPath = %s", pszINIInstallPath);
    _log.Failure("KINIFile::GetUninstallerPath : uninstall records are not in this build, nothing done");
    return FALSE;
}

BOOL KINIFile::HasUninstallStringAddReg(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::HasUninstallStringAddReg : pszINIFileName = %s", pszINIFileName);
    _log.Failure("KINIFile::HasUninstallStringAddReg : uninstall records are not in this build, nothing done");
    return FALSE;
}

void KINIFile::SetupForUninstall(LPCSTR pszINIFileName, LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetupForUninstall : pszINIFileName = %s, pszInstallSection = %s", pszINIFileName,
              pszInstallSection);
    _log.Failure("KINIFile::SetupForUninstall : uninstall records are not in this build, nothing done");
}

DWORD KINIFile::UninstallINIFiles(DWORD dwFlags, UNINSTALL_INI_DATA* pUninstallData)
{
    LOG_SCOPE("KINIFile::UninstallINIFiles : dwFlags = %lu", dwFlags);
    _log.Detail("pUninstallData = %p", static_cast<void*>(pUninstallData));
    _log.Failure("KINIFile::UninstallINIFiles : the uninstall replay is not in this build, nothing done");
    return 0;
}

void KINIFile::SetupMSIAppModeUnInstall(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetupMSIAppModeUnInstall : pszInstallSection = %s", pszInstallSection);
    _log.Failure("KINIFile::SetupMSIAppModeUnInstall : application uninstall entries are not in this build, "
                 "nothing done");
}

void KINIFile::SetAddRemoveEntrySize(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetAddRemoveEntrySize : pszInstallSection = %s", pszInstallSection);
    _log.Failure("KINIFile::SetAddRemoveEntrySize : application uninstall entries are not in this build, "
                 "nothing done");
}

BOOL KINIFile::UninstallMSIAppMode(LPCSTR pszUninstallRoot)
{
    LOG_SCOPE("KINIFile::UninstallMSIAppMode : pszUninstallRoot = %s", pszUninstallRoot);
    _log.Failure("KINIFile::UninstallMSIAppMode : application uninstall entries are not in this build, "
                 "nothing done");
    return FALSE;
}
