// The pre-install modes and the continuation across a restart.
#include "install/CInstall.h"

#include "foundation/log/LogScope.h"

// The package's switch into a pre-install mode is not part of this build yet: the mode stays.
void CInstall::IsExistOSFolderPreInstallINI()
{
    LOG_SCOPE("CInstall::IsExistOSFolderPreInstallINI");
    _log.Failure("CInstall::IsExistOSFolderPreInstallINI : the OS-folder pre-install test is not in this build, nothing done");
}

// The pre-install runs are not part of this build yet.
BOOL CInstall::InstallPreInstallDrivers(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallPreInstallDrivers");
}

BOOL CInstall::InstallNormalPreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallNormalPreInstall");
}

void CInstall::SetupInstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    NotInThisBuild("SetupInstallForcePreInstall");
}

BOOL CInstall::InstallForcePreInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallForcePreInstall");
}

BOOL CInstall::InstallUninstallRebootInstall(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallUninstallRebootInstall");
}
