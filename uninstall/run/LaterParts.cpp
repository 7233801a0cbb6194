// CUninstall: the steps of the run that other parts of the engine provide and this build does not
// have yet (the application uninstall, the DCH companions). Each logs that it did nothing and
// reports failure: nothing is removed.
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

#define LATER_PART_MISSING "not available in this build: nothing done"

BOOL CUninstall::UninstallApp(SETUP_PARMS* pSetupParms)
{
    LOG_SCOPE("CUninstall :: UninstallApp");
    _log.Failure("the application uninstall is " LATER_PART_MISSING);
    pSetupParms->nRetVal |= RETVAL_FAILURE;
    return FALSE;
}

void CUninstall::UninstallDCHUComponents()
{
    LOG_SCOPE("CUninstall :: UninstallDCHUComponents");
    _log.Failure("the DCH companions' removal is " LATER_PART_MISSING);
}
