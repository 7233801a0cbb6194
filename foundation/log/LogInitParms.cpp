// The log set-up's settings, taken from the run's setup parameters.
#include "foundation/log/LogInitParms.h"

#include "foundation/setup/SetupParms.h"

// Each setting becomes a plain TRUE or FALSE: the comparison with 0 turns a mask bit such as
// FROM_RQI into 1, and hRootMutex counts only as present or not.
LOG_INIT_PARMS GetLogInitParms(const SETUP_PARMS& setupParms)
{
    LOG_INIT_PARMS parms;
    parms.bDetailLog = setupParms.LogCfgParms.bDetailLog != 0;
    parms.bCommonAppDataLog = setupParms.LogCfgParms.bCommonAppDataLog != 0;
    parms.bInstallMode = (setupParms.dwMode & INSTALL_MODE) != 0;
    parms.b32To64Mode = (setupParms.dwMode & INSTALL_32TO64_MODE) != 0;
    parms.bFromRQI = (setupParms.dwSetupConfig & FROM_RQI) != 0;
    parms.bRootInstance = setupParms.hRootMutex != NULL;
    return parms;
}
