// The Add/Remove entry, the uninstaller registration and the saved copies of an install.
#include "install/engine/CInstall.h"

// The saved copies and the uninstall command are not part of this build yet.
void CInstall::CopyToSavedInstallPath()
{
    NotInThisBuild("CopyToSavedInstallPath");
}

BOOL CInstall::BuildUninstallDeviceArgs(CString&, CString&)
{
    return NotInThisBuild("BuildUninstallDeviceArgs");
}
