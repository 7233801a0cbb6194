// CInstallHDAudioBus: the HD Audio bus driver update of Windows XP, checked while the install
// environment is set up.
#pragma once

#include "device/CYORDLL.h"
#include "foundation/setup/SetupParms.h"
#include "install/workarounds/CInstallWA2.h"

class CInstallHDAudioBus {
public:
    explicit CInstallHDAudioBus(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms) {}

    // TRUE when the bus update was installed.
    BOOL InstallHDAudioController();

    CYORDLL m_YORDLL;
    CInstallWA2 m_InstallWA2;
    SETUP_PARMS* m_pSetupParms;
    CString m_csQFEFile;
    CString m_csBusDriverFileName;
};
