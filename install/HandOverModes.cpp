// The self-extract and hand-over modes: the package built and extracted, the install handed to the
// inner, OS-folder or 64-bit installer.
#include "install/CInstall.h"

// The modes are not part of this engine yet (the application's stand-in serves the package modes).
BOOL CInstall::SelfExtractCreateMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("SelfExtractCreateMode");
}

BOOL CInstall::SelfExtractExtractMode(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("SelfExtractExtractMode");
}

BOOL CInstall::InstallExtractInstall()
{
    return NotInThisBuild("InstallExtractInstall");
}

BOOL CInstall::InstallContinued32BitOn64BitMode()
{
    return NotInThisBuild("InstallContinued32BitOn64BitMode");
}

BOOL CInstall::InstallViaOSFolderSetup(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("InstallViaOSFolderSetup");
}
