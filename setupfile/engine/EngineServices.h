// The two services the setup-file engine needs from components above it, handed down as
// interfaces: the install engine's INF-directive install, registered by the install engine at
// start-up, and the codec firmware upgrade. Until an INF-directive installer is registered its
// directive fails with a failure line; the firmware upgrade is the firmware library's front end
// unless another upgrader is registered.
#pragma once

#include "foundation/setup/SetupParms.h"

#include <windows.h>

// Installs the INF that the parameters' INF path names, the way the install engine does for an
// INF directive: a temporary install-engine object is built, initialised with the parameters and
// asked to install, and destroyed again. TRUE when one of its ways succeeded.
class IInfDirectiveInstaller {
public:
    virtual ~IInfDirectiveInstaller() = default;
    virtual BOOL InstallInfDirective(SETUP_PARMS* pSetupParms) = 0;
};

// Writes one firmware file to the maker's codec and verifies it; TRUE only when verified.
class IFirmwareUpgrader {
public:
    virtual ~IFirmwareUpgrader() = default;
    virtual BOOL UpgradeFW(LPCSTR pszFirmwareFile) = 0;
};

// Registration: the object stays its registrar's and must outlive its use; NULL withdraws it (for
// the firmware upgrader: brings back the front end).
void RegisterInfDirectiveInstaller(IInfDirectiveInstaller* pInstaller);
void RegisterFirmwareUpgrader(IFirmwareUpgrader* pUpgrader);

// The engine's calls: the registered service's answer (the INF directive: FALSE with a failure
// line when none is registered).
BOOL InstallInfDirectiveThroughEngine(SETUP_PARMS* pSetupParms);
BOOL UpgradeFirmwareThroughEngine(LPCSTR pszFirmwareFile);
