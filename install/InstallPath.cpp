// The install locations of a package.
#include "install/CInstallPath.h"

#include "foundation/log/LogScope.h"

// The resolution from the package's [INSTALL_PATH] keys and OS-named folders is not part of this
// build yet: no location is added.
int CInstallPath::GetInstallPaths(SETUP_PARMS* pSetupParms, INSTALL_PATH_LIST* pkslInstallPaths)
{
    LOG_SCOPE("CInstallPath::GetInstallPaths");
    m_pSetupParms = pSetupParms;
    _log.Failure("CInstallPath::GetInstallPaths : install-path resolution is not in this build, nothing done");
    return pkslInstallPaths != nullptr ? pkslInstallPaths->GetCount() : 0;
}
