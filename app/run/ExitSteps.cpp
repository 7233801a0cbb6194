// The end-of-run steps of the application object that ExitInstance runs in turn: the helper
// services, the Add/Remove window, the root's clean-up, the application sync and the shell refresh.
#include "app/CSetupApp.h"

#include "app/engines/UninstallEngineCalls.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/helpersvc/CYORServiceIF.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/launch/SpawnAnotherYOR.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/LogSetup.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/panels/CAddRmv.h"
#include "setupfile/panels/CCPanel.h"

#include <shlobj.h>

namespace {

// The copy that closes the Add/Remove window after the run: its folder's prefix, file and switch.
#define ARP_CLOSE_FOLDER_PREFIX "UARCLOSE."
#define ARP_CLOSE_COPY_NAME "UARCLOSE.EXE"
#define ARP_CLOSE_SWITCH " -ARPWCLOSE2"
// The update-package helper service is loaded from the program file.
constexpr DWORD HELPER_SERVICE_FROM_PROGRAM_FILE = 0;
// The run modes after which the shell and the Control Panel are refreshed.
constexpr DWORD SHELL_REFRESH_MODES = INSTALL_MODE | UNINSTALL_MODE | INSTALL_INI_FILE_MODE;

} // namespace

void CSetupApp::StopHelperServicesAtExit()
{
    SETUP_PARMS& sp = m_SetupParms;
    CFileUtils fu;
    if (sp.hRootMutex != NULL && sp.hRootNoRQIMutex != NULL)
        fu.UnloadYORService();
    if (sp.dwMode & UNINSTALL_MODE)
        fu.UnloadYORService2();
    if (sp.hRootMutex == NULL || (sp.dwSetupConfig & VERIFY_CMDLINE_ONLY))
        return;
    CYORServiceIF service;
    if ((sp.dwMode & INSTALL_MODE) && (sp.dwMode & MUP_MODE))
        service.LoadYORService(HELPER_SERVICE_FROM_PROGRAM_FILE, YOR_SERVICE_TYPE_MP);
    else if (sp.dwSetupConfig & FROM_IS_MSI_UNINSTALL)
        service.UnloadYORService(YOR_SERVICE_TYPE_MP);
}

void CSetupApp::CloseARPWindowAtExit()
{
    if (!(m_SetupParms.dwSetupConfig & CLOSE_ARP_WINDOW_AT_EXIT))
        return;
    LOG_SCOPE("CSetupApp::CloseARPWindowAtExit");
    char szTemp[MAX_PATH] = {};
    CString csFolder;
    // The copy runs elevated: from a fresh folder that only administrators can change.
    if (!GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) ||
        !CreateUniqueAdminOnlyFolder(szTemp, ARP_CLOSE_FOLDER_PREFIX, csFolder)) {
        _log.Failure("no folder for the window-closing copy, error = %lu", GetLastError());
        return;
    }
    const CString csCopy = csFolder + "\\" ARP_CLOSE_COPY_NAME;
    CFileUtils fu;
    if (!fu.CopyAFile(m_csProgramPath, csCopy, 0)) {
        _log.Failure("copy of %s to %s failed", m_csProgramPath.GetString(), csCopy.GetString());
        return;
    }
    // The run's own result stays the exit code; the start is only logged.
    const DWORD dwStart = SpawnAnotherYOR(csCopy, ARP_CLOSE_SWITCH, FALSE);
    _log.Detail("%s started: %lX", csCopy.GetString(), dwStart);
}

void CSetupApp::RootCleanUpAtExit()
{
    SETUP_PARMS& sp = m_SetupParms;
    if (!(sp.dwSetupConfig & ROOT_INSTANCE) || (sp.dwSetupConfig & FROM_RQI))
        return;
    sp.m_ProgBarData.DeleteProgBarKey();
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetParmsResultView());
    key.DeleteKeyTree(RUN_PARMS2_REG_KEY, FALSE, FALSE, TRUE);
    // Only "-L2" writes them, and only in such a root.
    if (sp.LogCfgParms.bCommonAppDataLog)
        DeleteCoinstLogEnableFiles();
    if (!(sp.dwSetupConfig & UNINSTALL_REBOOT_INSTALL))
        DeleteCreateTempFolderAndFiles();
    if (sp.dwSetupConfig & ALT_UNINSTALLER)
        DeleteSavedInstallInfo(&sp);
}

void CSetupApp::AppSyncAtExit()
{
    const DWORD dwMode = m_SetupParms.dwMode;
    if (!(dwMode & APP_MODE))
        return;
    if ((dwMode & UNINSTALL_MODE) ||
        ((dwMode & INSTALL_MODE) && !(dwMode & INSTALL_32TO64_MODE) && (m_SetupParms.dwSetupConfig & FROM_RQI))) {
        CFileUtils fu;
        fu.SignalMonitorAppSyncInfo();
    }
}

void CSetupApp::RefreshShellAtExit()
{
    const SETUP_PARMS& sp = m_SetupParms;
    if ((sp.dwSetupConfig & (FROM_IS_MSI_UNINSTALL | FROM_IS_REFRESH | VERIFY_CMDLINE_ONLY | DISABLE_REFRESH)) ||
        (sp.dwMode & VERIFY_HW_PLUGGEDIN_MODE) || sp.hRootMutex == NULL || sp.bCoInstRunning)
        return;
    const BOOL bSetupRun = (sp.dwMode & SHELL_REFRESH_MODES) != 0;
    if ((sp.dwSetupConfig & ENGINE_FLAG_16) || bSetupRun)
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
    if ((sp.dwSetupConfig & REFRESH_CONTROL_PANEL) || bSetupRun) {
        CCPanel panel;
        panel.SendF5ToWindow();
    }
    if (bSetupRun) {
        CAddRmv addRemove;
        addRemove.SendF5ToWindow();
    }
}
