// The facade's action methods: the calls through which the install engine, the uninstall engine
// and the setup application run the setup-file engine, each for one device.
#include "setupfile/facade/CINIFile.h"

#include "foundation/core/SystemClock.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"

// The engine reports two things apart: its BOOL result and, through dwReboot, a restart request.
// Each sets its own bit, so a caller must test the bits and not compare the whole value: with a
// TRUE result and dwReboot 0 it gets INI_FILES_INSTALLED alone, with both it gets the two bits
// together.
DWORD CINIFile::InstallINIFiles(LPCSTR pszDeviceID, LPCSTR pszINIPath, PROGBAR_ICON_DATA* pProgressIcons,
                                LPCSTR pszSectionTag, DWORD dwAppPassMode)
{
    LOG_SCOPE("CINIFile::InstallINIFiles : dwAppPassMode = %lu", dwAppPassMode);
    _log.Detail("pszDeviceID = %s, pszINIPath = %s", pszDeviceID, pszINIPath);
    Initialize(m_pInitSetupParms, pszDeviceID, 0, pProgressIcons);
    DWORD dwReboot = 0;
    DWORD dwRetVal = 0;
    if (KINIFile::InstallINIFiles(pszINIPath, &dwReboot, pszSectionTag, dwAppPassMode)) {
        dwRetVal |= INI_FILES_INSTALLED;
    }
    // Tested outside the branch above, so a restart request reaches the caller even when the
    // engine returned FALSE.
    if (dwReboot != 0) {
        dwRetVal |= INI_FILES_REBOOT;
    }
    _log.Exit("CINIFile::InstallINIFiles : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

BOOL CINIFile::InstallDirectiveUpgradeFW(LPCSTR pszDeviceID, LPCSTR pszINIPath, PROGBAR_ICON_DATA* pProgressIcons,
                                         LPCSTR pszSection)
{
    LOG_SCOPE("CINIFile::InstallDirectiveUpgradeFW");
    _log.Detail("pszDeviceID = %s, pszINIPath = %s", pszDeviceID, pszINIPath);
    // The device and the progress icons reach the engine only through this call; the directive
    // call below is given just the folder and the section.
    Initialize(m_pInitSetupParms, pszDeviceID, 0, pProgressIcons);
    const BOOL bRetVal = KINIFile::InstallDirectiveUpgradeFW(pszINIPath, pszSection);
    _log.Exit("CINIFile::InstallDirectiveUpgradeFW : bRetVal = %d", bRetVal);
    return bRetVal;
}

DWORD CINIFile::UninstallINIFiles(LPCSTR pszDeviceID, DWORD dwFlags, UNINSTALL_INI_DATA* pUninstallData)
{
    LOG_SCOPE("CINIFile::UninstallINIFiles : pszDeviceID= %s", pszDeviceID);
    // The same dwFlags goes to Initialize and to the replay, where the other methods here pass a
    // fixed 0 as mode. A bit added for one of the two calls is therefore seen by the other as
    // well.
    Initialize(m_pInitSetupParms, pszDeviceID, dwFlags, NULL);
    const DWORD dwRetVal = KINIFile::UninstallINIFiles(dwFlags, pUninstallData);
    _log.Exit("CINIFile::UninstallINIFiles : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

void CINIFile::RefreshAddRemovePrograms()
{
    // The wait blocks the calling thread and has to precede the key, or the window would be
    // refreshed without the pause.
    ClockSleep(INI_REFRESH_ADDREMOVE_WAIT_MS);
    SendF5ToWindow();
}

DWORD CINIFile::SetupProgBarIcons(LPCSTR pszDeviceID, PROGBAR_ICON_DATA* pProgressIcons)
{
    // Initialize gets NULL for the icons because the caller's set is handed to the engine's own
    // SetupProgBarIcons on the next line.
    Initialize(m_pInitSetupParms, pszDeviceID, 0, NULL);
    return KINIFile::SetupProgBarIcons(pProgressIcons);
}

BOOL CINIFile::InstallSingleINIFile(LPCSTR pszDeviceID, LPCSTR pszINIFileName)
{
    LOG_SCOPE("CINIFile::InstallSingleINIFile : ");
    _log.Detail("pszDeviceID = %s, pszINIFileName = %s", pszDeviceID, pszINIFileName);
    Initialize(m_pInitSetupParms, pszDeviceID, 0, NULL);
    const BOOL bRetVal = InstallRegOpsINIFile(pszINIFileName);
    _log.Exit("CINIFile::InstallRegOpsINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CINIFile::UninstallMSIApps()
{
    // A fixed ID stands in for a device ID here, and this one start serves both passes below, one
    // for each Uninstall root. The TRUE returned tells the caller nothing about what either pass
    // did.
    Initialize(m_pInitSetupParms, INI_DEVICE_ID_MSI_APP_UNINSTALL, 0, NULL);
    UninstallMSIAppMode(APPSYNC_UNINSTALL_ROOT);
    UninstallMSIAppMode(APPSYNC_UNINSTALL_ROOT_WOW64);
    return TRUE;
}

// The caller owns the list and must pass a real one: its count is read after the engine call
// whatever the result was.
BOOL CINIFile::GetAllInstallAppSectionInfo(const CString& csDeviceID, const CString& csINIPath,
                                           CList<INSTALL_APP_INFO>* pList)
{
    LOG_SCOPE("CINIFile::GetAllInstallAppSectionInfo");
    _log.Detail("csDeviceID = %s, csINIPath = %s", csDeviceID.GetString(), csINIPath.GetString());
    Initialize(m_pInitSetupParms, csDeviceID, 0, NULL);
    const BOOL bRetVal = KINIFile::GetAllInstallAppSectionInfo(csINIPath, pList);
    _log.Exit("CINIFile::GetAllInstallAppSectionInfo : pcslInstallAppInfo->GetCount() = %d", pList->GetCount());
    return bRetVal;
}

BOOL CINIFile::GetAllInstallAppSectionInfo(const CString& csINIPath, CList<INSTALL_APP_INFO>* pList)
{
    LOG_SCOPE("CINIFile::GetAllInstallAppSectionInfo");
    _log.Detail("csINIPath = %s", csINIPath.GetString());
    // INI_DEVICE_ID_NONE takes the place of a device ID; apart from that the steps match the
    // overload above, including the need for a non-null list.
    Initialize(m_pInitSetupParms, INI_DEVICE_ID_NONE, 0, NULL);
    const BOOL bRetVal = KINIFile::GetAllInstallAppSectionInfo(csINIPath, pList);
    _log.Exit("CINIFile::GetAllInstallAppSectionInfo : pcslInstallAppInfo->GetCount() = %d", pList->GetCount());
    return bRetVal;
}

DWORD CINIFile::IsInstallCriteriaMet(SETUP_PARMS* pSetupParms, const CString& csDeviceID, const CString& csInstallPath)
{
    LOG_SCOPE("CINIFile::IsInstallCriteriaMet");
    _log.Detail("csDeviceID= %s ; csInstallPath = %s", csDeviceID.GetString(), csInstallPath.GetString());
    // Works with the caller's parameters, not with those held since construction. The install path
    // is no part of this start; it goes only to the check that follows.
    Initialize(pSetupParms, csDeviceID, 0, NULL);
    const DWORD dwRetVal = IsAbortDeviceInstallIfFailureCase(csInstallPath);
    _log.Exit("CINIFile::IsInstallCriteriaMet : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}
