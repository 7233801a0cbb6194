// Stand-ins for members that other work of the engine brings: each logs that it did nothing and
// answers failure, so that no step reads as done before its real member is in the build.
#include "setupfile/CINICustomFile.h"
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

DWORD KINIFile::InstallDefinedApps(LPCSTR pszInstallSection, LPCSTR pszInstallTag, DWORD dwPassMode)
{
    LOG_SCOPE("KINIFile::InstallDefinedApps : pszInstallSection = %s, pszInstallTag = %s, dwPassMode = %lu",
              pszInstallSection, pszInstallTag, dwPassMode);
    _log.Failure("KINIFile::InstallDefinedApps : the application lines are not in this build, nothing done");
    return 0;
}

BOOL KINIFile::InstallIniDefinedCabs(LPCSTR pszINIFileName, LPCSTR pszInstallSection, LPCSTR pszFolder,
                                     DWORD dwUnused)
{
    LOG_SCOPE("KINIFile::InstallIniDefinedCabs : pszINIFileName = %s, pszInstallSection = %s, pszFolder = %s",
              pszINIFileName, pszInstallSection, pszFolder);
    _log.Detail("dwUnused = %lu", dwUnused);
    _log.Failure("KINIFile::InstallIniDefinedCabs : cabinets are not in this build, nothing done");
    return FALSE;
}

BOOL KINIFile::InstallDirectiveInstallInf(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallDirectiveInstallInf : pszInstallSection = %s", pszInstallSection);
    _log.Failure("KINIFile::InstallDirectiveInstallInf : INF directives are not in this build, nothing done");
    return FALSE;
}

DWORD KINIFile::InstallINFRegisterDLLsSection(LPCSTR pszInstallSection, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::InstallINFRegisterDLLsSection : pszInstallSection = %s, dwFlags = %lu", pszInstallSection,
              dwFlags);
    _log.Failure("KINIFile::InstallINFRegisterDLLsSection : DLL registration is not in this build, nothing done");
    return 0;
}

BOOL KINIFile::InstallDirectiveUpgradeFW(LPCSTR pszINIPath, LPCSTR pszTag)
{
    LOG_SCOPE("KINIFile::InstallDirectiveUpgradeFW : pszINIPath = %s, pszTag = %s", pszINIPath,
              pszTag != NULL ? pszTag : "");
    _log.Failure("KINIFile::InstallDirectiveUpgradeFW : firmware directives are not in this build, nothing done");
    return FALSE;
}

DWORD KINIFile::InstallAudioEndpointCfg(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallAudioEndpointCfg : pszInstallSection = %s", pszInstallSection);
    _log.Failure("KINIFile::InstallAudioEndpointCfg : endpoint settings are not in this build, nothing done");
    return 0;
}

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

DWORD KINIFile::SetupProgBarIcons(PROGBAR_ICON_DATA* pProgressIcons)
{
    LOG_SCOPE("KINIFile::SetupProgBarIcons");
    _log.Detail("pProgressIcons = %p", static_cast<void*>(pProgressIcons));
    _log.Failure("KINIFile::SetupProgBarIcons : the install-app queries are not in this build, nothing done");
    return 0;
}

BOOL KINIFile::GetAllInstallAppSectionInfo(const CString& csINIFolder, CList<INSTALL_APP_INFO>* pList)
{
    LOG_SCOPE("KINIFile::GetAllInstallAppSectionInfo : csINIFolder = %s", csINIFolder.GetString());
    _log.Detail("pList = %p", static_cast<void*>(pList));
    _log.Failure("KINIFile::GetAllInstallAppSectionInfo : the install-app queries are not in this build, "
                 "nothing done");
    return FALSE;
}

DWORD KINIFile::IsAbortDeviceInstallIfFailureCase(const CString& csInstallPath)
{
    LOG_SCOPE("KINIFile::IsAbortDeviceInstallIfFailureCase : csInstallPath = %s", csInstallPath.GetString());
    _log.Failure("KINIFile::IsAbortDeviceInstallIfFailureCase : the install-app queries are not in this build, "
                 "nothing done");
    return 0;
}

BOOL CINICustomFile::SetupInstallINIFile(LPSTR pszINIFileName, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                                         BOOL* pbBitMapped, LPCSTR pszInstallSection)
{
    LOG_SCOPE("CINICustomFile::SetupInstallINIFile : pszINIFileName = %s, pszInstallSection = %s", pszINIFileName,
              pszInstallSection);
    _log.Detail("hDevInfo = %p, pDevInfoData = %p, pbBitMapped = %p", hDevInfo, static_cast<void*>(pDevInfoData),
                static_cast<void*>(pbBitMapped));
    _log.Failure("CINICustomFile::SetupInstallINIFile : the custom preprocessing is not in this build, nothing done");
    return FALSE;
}

BOOL CINICustomFile::ApplyBitMappedRegLines(LPCSTR pszINIFileName, LPCSTR pszInstallSection, HKEY hDriverKey)
{
    LOG_SCOPE("CINICustomFile::ApplyBitMappedRegLines : pszINIFileName = %s, pszInstallSection = %s",
              pszINIFileName, pszInstallSection);
    _log.Detail("hDriverKey = %p", static_cast<void*>(hDriverKey));
    _log.Failure("CINICustomFile::ApplyBitMappedRegLines : bit-mapped registry lines are not in this build, "
                 "nothing done");
    return FALSE;
}
