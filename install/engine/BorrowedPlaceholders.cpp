// Members the install run calls that are built elsewhere: until they land, each logs a failure
// line and reports failure; nothing is done.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"

namespace {

void NothingDone(LPCSTR pszMember)
{
    LOG_SCOPE("%s", pszMember);
    _log.Failure("%s is not in this build, nothing done", pszMember);
}

} // namespace

DWORD CInstall::ProcessRegOpsDefinedParms(DWORD, DEVICE_DATA_LIST*, LPCSTR)
{
    NothingDone("CInstallRegOps::ProcessRegOpsDefinedParms");
    return 0;
}
