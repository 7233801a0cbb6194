// The driver-store pre-install ("ZPREINSTALL"): the package's OS-folder installers run with the
// run's command line, or its INF files go into the driver store and the INF folder. The run
// succeeds only when at least one package was pre-installed.
#include "install/engine/CInstall.h"

#include "device/CDynamicApi.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"

namespace {

// The launcher waits twice this for each installer: 600000 ms.
constexpr DWORD PREINSTALL_INSTALLER_TIMEOUT_MS = 300000;
// The pause after each INF, for the driver store to settle.
constexpr DWORD PREINSTALL_INF_PAUSE_MS = 2000;

} // namespace

// Every INF of the folder into the driver store and the INF folder; the number that got both.
static int PreInstallFolderInfs(CInstall& install, const CString& csFolder, CLogScope& log)
{
    CStringList cslInfs;
    GetFileList(cslInfs, csFolder + "\\*.INF", FALSE, TRUE, TRUE);
    int nDone = 0;
    for (POSITION pos = cslInfs.GetHeadPosition(); pos != nullptr;) {
        const CString csInf = cslInfs.GetNext(pos);
        const BOOL bStore = install.CDIFxInstall::PreInstallViaDifxApi(csInf.GetString(), FALSE);
        char szOEMName[MAX_PATH] = {};
        const BOOL bCopied =
            GetDynamicApi()->KSetupCopyOEMInf(csInf.GetString(), NULL, SPOST_PATH, 0, szOEMName, MAX_PATH, NULL, NULL);
        const DWORD dwError = bCopied ? 0 : GetLastError();
        log.Line("%s : driver store = %d, INF folder = %d (%s)", csInf.GetString(), bStore, bCopied, szOEMName);
        if (!bStore || !bCopied)
            log.Failure("%s was not pre-installed, INF folder error = %lu", csInf.GetString(), dwError);
        else
            ++nDone;
        ClockSleep(PREINSTALL_INF_PAUSE_MS);
    }
    return nDone;
}

BOOL CInstall::InstallPreInstallDrivers(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    LOG_SCOPE("CInstall::InstallPreInstallDrivers");
    CString csFolder(pSetupParms->szSetupSrcDir);
    csFolder.TrimRight('\\');
    int nDone = 0;
    INSTALL_PATH_LIST installPaths;
    if (!csFolder.IsEmpty() && GetOSFolderInstall(pSetupParms, csFolder, &installPaths)) {
        for (POSITION pos = installPaths.GetHeadPosition(); pos != nullptr;) {
            const _INSTALL_PATH_DATA& location = installPaths.GetNext(pos);
            // An OS folder without an installer of its own holds the drivers themselves.
            if (location.csFile.IsEmpty() || location.csFile.CompareNoCase(INSTALL_PATH_NO_FILE) == 0) {
                nDone += PreInstallFolderInfs(*this, CString(location.csPath).TrimRight('\\'), _log);
                continue;
            }
            if (IsOwnProgramFile(location.csFile, _log))
                continue;
            const DWORD dwResult = SpawnApp(location.csFile.GetString(), pSetupParms->csCmdLine.GetString(), TRUE,
                                            FALSE, PREINSTALL_INSTALLER_TIMEOUT_MS, SW_HIDE, 0);
            _log.Line("%s : dwResult = %lX", location.csFile.GetString(), dwResult);
            if (dwResult == SPAWNAPP_STARTED)
                ++nDone;
            else
                _log.Failure("%s did not pre-install its drivers (%lX)", location.csFile.GetString(), dwResult);
        }
    } else if (!csFolder.IsEmpty()) {
        nDone = PreInstallFolderInfs(*this, csFolder, _log);
    }
    const BOOL bRetVal = nDone > 0;
    if (!bRetVal)
        _log.Failure("no driver package was pre-installed from %s", csFolder.GetString());
    _log.Exit("CInstall::InstallPreInstallDrivers : bRetVal = %d", bRetVal);
    return bRetVal;
}
