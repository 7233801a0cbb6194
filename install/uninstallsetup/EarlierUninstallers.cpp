// Earlier Add/Remove entries and uninstallers, and the clean-up after a failed install.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"

// Running the uninstallers of the failed devices is not part of this build yet.
void CInstall::SetupYORCleanUp()
{
    LOG_SCOPE("CInstall::SetupYORCleanUp");
    _log.Failure("CInstall::SetupYORCleanUp : the clean-up after a failed install is not in this build, nothing done");
}
