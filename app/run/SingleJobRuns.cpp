// The runs that do one job of their own instead of an install or uninstall: the InstallShield-look
// checks, the self-deleting copy, the crash clean-up, the Add/Remove refresh and the certificate.
#include "app/CSetupApp.h"

#include "app/restart/SelfDeleteCopy.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"
#include "setupfile/facade/CINIFile.h"

BOOL CSetupApp::RunSingleJobModes()
{
    SETUP_PARMS& sp = m_SetupParms;
    const DWORD dwMode = sp.dwMode;
    if (dwMode & CHECK_VERSION_MODE) {
        ISVerifyVersion();
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (dwMode & VERIFY_HW_PLUGGEDIN_MODE) {
        ISVerifyIfHWPluggedIn();
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (dwMode & SELF_DELETE_COPY_MODE) {
        DWORD dwHandedMode = 0;
        ULONGLONG ullHandedConfig = 0;
        RunSelfDeletion(m_csCmdLine, &dwHandedMode, &ullHandedConfig);
        sp.dwMode |= dwHandedMode;
        sp.dwSetupConfig |= ullHandedConfig;
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (dwMode & CLEAN_UP_AFTER_CRASH_MODE) {
        // Without the normal run's entry and exit lines.
        m_Install.CleanUpAfterCrash();
    } else if (dwMode & ARP_WINDOW_CLOSE_MODE) {
        CINIFile().RefreshAddRemovePrograms();
        sp.nRetVal = RETVAL_SUCCESS;
    } else if (dwMode & INSTALL_CERT_MODE) {
        // The certificate alone, from the program's folder and without a catalog to match.
        m_Install.VistaCertWARun(sp.szSetupSrcDir, FALSE);
        sp.nRetVal = RETVAL_SUCCESS;
    } else {
        return FALSE;
    }
    return TRUE;
}
