// The HD Audio bus driver update.
#include "install/workarounds/CInstallHDAudioBus.h"

#include "foundation/log/LogScope.h"

// The update is not part of this build yet: nothing is installed.
BOOL CInstallHDAudioBus::InstallHDAudioController()
{
    LOG_SCOPE("CInstallHDAudioBus::InstallHDAudioController");
    _log.Failure("CInstallHDAudioBus::InstallHDAudioController : the HD Audio bus update is not in this build, nothing done");
    return FALSE;
}
