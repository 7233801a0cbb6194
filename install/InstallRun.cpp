// The main install run: from the run mode's entry point through the driver update pass to the
// completion review.
#include "install/CInstall.h"

// The run itself is not part of this build yet.
BOOL CInstall::Install(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    return NotInThisBuild("Install");
}
