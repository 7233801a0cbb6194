// CUninstall: the environment set-up before a run: an alternate uninstaller, or the device list.
#include "uninstall/run/CUninstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"

namespace {

void LogDeviceList(CLogScope& log, const DEVICE_DATA_LIST& list)
{
    int n = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = list.GetNext(pos);
        ++n;
        log.Line("#%d : DeviceData.csInstallPath = %s", n, d.csInstallPath.GetString());
        log.Line("#%d : DeviceData.csClassType = %s", n, d.csClassType.GetString());
        log.Line("#%d : DeviceData.csEnumFileName = %s", n, d.csEnumFileName.GetString());
        log.Line("#%d : DeviceData.csBusTypeAndDeviceID = %s", n, d.csBusTypeAndDeviceID.GetString());
        log.Line("#%d : DeviceData.csBusType = %s", n, d.csBusType.GetString());
        log.Line("#%d : DeviceData.csDeviceID = %s", n, d.csDeviceID.GetString());
        log.Line("#%d : DeviceData.csDeviceDesc = %s", n, d.csDeviceDesc.GetString());
        for (int i = 0; i < DEVICE_DATA_CHILD_SLOTS; ++i) {
            if (!d.ChildDevice[i].csChildFileName.IsEmpty())
                log.Line("#%d : DeviceData.ChildDevice[%d].csChildFileName = %s", n, i,
                         d.ChildDevice[i].csChildFileName.GetString());
        }
        log.Line("#%d : DeviceData.csWaveFileName = %s", n, d.csWaveFileName.GetString());
        log.Line("#%d : DeviceData.SetupStatus = %d", n, static_cast<int>(d.SetupStatus));
    }
}

} // namespace

BOOL CUninstall::SetupUninstallEnviroment(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: SetupUninstallEnviroment");
    m_pSetupParms = pSetupParms;
    SETUP_PARMS* sp = pSetupParms;
    // A nested engine serves the outer run that built it: the job is its own, never another
    // copy's, and the decision's record and bit would belong to the outer run, which would then
    // take itself for an alternate uninstall at its exit.
    if (!IsApplicationEngine()) {
        _log.Line("a nested uninstall: no alternate uninstaller is looked for");
    } else if (!(sp->dwMode & (INSTALL_INF_DIRECTIVE_MODE | UNINSTALL_DCH_MODE)) &&
               !(sp->dwSetupConfig & UNINSTALL_REBOOT_INSTALL) && IsAlternateUninstallerFileCase()) {
        sp->dwSetupConfig |= ALT_UNINSTALLER;
        _log.Exit("CUninstall :: SetupUninstallEnviroment : alternate uninstaller, bRetVal = 1");
        return TRUE;
    }
    m_bEnvironmentReady = TRUE;
    if (sp->hRootMutex != NULL && sp->hRootNoRQIMutex != NULL) {
        CFileUtils fileUtils;
        fileUtils.UnloadYORService();
    }
    if ((sp->dwMode & UNINSTALL_APP_MODE) && !(sp->dwMode & INSTALL_INF_DIRECTIVE_MODE)) {
        _DEVICE_DATA app;
        app.csDeviceDesc = sp->csFriendlyName;
        app.dwDeviceSetupMode = DEVICE_SETUP_MODE_NOT_FROM_ENUM_INF;
        app.SetupStatus = UNINSTALL_STATUS_INSTALLED;
        m_kDeviceDataList.AddTail(app);
    } else {
        m_kDeviceDataList.RemoveAll();
        CollectUninstallInfo(sp, &m_kDeviceDataList);
        LogDeviceList(_log, m_kDeviceDataList);
    }
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        // An empty ID finds no device: the pseudo device of an application uninstall has none.
        CDevNode node;
        node.FindDevice(d.csDeviceID.GetString(), TRUE, TRUE, NULL);
        if (node.IsDeleteLogFilesOnUninstall())
            sp->dwUninstDeviceFound = TRUE;
        sp->dwUninstRQIFlags |= node.GetRQIFlagsValue();
    }
    _log.Exit("CUninstall :: SetupUninstallEnviroment : bRetVal = %d", 1);
    return TRUE;
}
