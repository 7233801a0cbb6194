// CSetupApp: the end of a run whose line named a folder the folder rule refused. The caller asked
// for that folder's package: the run installs nothing else in its place.
#include "app/CSetupApp.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

void CSetupApp::EndRunOfRefusedFolder()
{
    LOG_SCOPE("CSetupApp::EndRunOfRefusedFolder");
    SETUP_PARMS& sp = m_SetupParms;
    const CString csText = m_csStartupMessages[STARTUP_MSG_FOLDER_REFUSED] +
                           ": the run ends without installing anything, and fails";
    _log.Failure("%s", csText.GetString());
    if (!(sp.dwMode & SILENT_MODE))
        ShowRunWarning(csText);
    sp.nRetVal |= RETVAL_FAILURE;
    _log.Exit("CSetupApp::EndRunOfRefusedFolder : nRetVal = %lu", static_cast<DWORD>(sp.nRetVal));
}
