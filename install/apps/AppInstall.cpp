// The application install mode and the deferred application installs.
#include "install/engine/CInstall.h"

// The application install is not part of this build yet.
BOOL CInstall::InstallApp(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallApp");
}

void CInstall::DoGyorDeferInstallApp()
{
    NotInThisBuild("DoGyorDeferInstallApp");
}
