// The uninstall-INI folder of the devices this run installed, which the uninstaller record names.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"

BOOL CInstall::GetUninstallerFolderOfInstalledDevices(const CStringList& cslInstallFolders, CString& csFolder)
{
    LOG_SCOPE("CInstall :: GetUninstallerFolderOfInstalledDevices");
    BOOL bRetVal = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (!IsSetupStatusInstalledByRun(d.SetupStatus))
            continue;
        KINIFile::Initialize(m_pSetupParms, d.csDeviceID.GetString(), 0, NULL);
        // Each device's own folder: the one found for the device before stays no answer for it.
        m_szUninstallINIPath[0] = '\0';
        CString csDeviceFolder;
        bRetVal = GetUninstallerFolder(cslInstallFolders, &csDeviceFolder);
        if (bRetVal)
            csFolder = csDeviceFolder;
        _log.Detail("csDeviceID = %s, csFolder = %s", d.csDeviceID.GetString(), csDeviceFolder.GetString());
    }
    _log.Exit("CInstall :: GetUninstallerFolderOfInstalledDevices : csFolder = %s, bRetVal = %d", csFolder.GetString(),
              bRetVal);
    return bRetVal;
}
