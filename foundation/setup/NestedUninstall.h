// The uninstalls an install runs inside its own run (the installed drivers removed before an
// install, the unplugged devices before a pre-install, an INF directive's removal). The uninstall
// engine registers this interface; the install engine calls it. Until one is registered, the calls
// log a failure line and remove nothing.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"

#include <windows.h>

// Every call comes from an outer run that goes on afterwards, with the outer run's parameters.
// The uninstall therefore keeps what that run still owns: the saved records under the parameter
// key ("UserName", "PreInstallPath", the saved device lists and the key itself), the temporary
// package copy, the application folder about to be used, and the run log, which it neither ends
// nor moves.
class INestedUninstaller {
public:
    virtual ~INestedUninstaller() = default;
    // Sets up and runs the uninstall of the device that the parameters' target fields name
    // (csUninstallDeviceID, csUninstallBusType, csUninstallClassType). TRUE when it was removed.
    virtual BOOL UninstallForOuterRun(SETUP_PARMS* pSetupParms) = 0;
    // Removes what earlier packages left for the device while it is not plugged in. TRUE when the
    // removal ran (each of its steps logs what it could not do).
    virtual BOOL UninstallUnpluggedDeviceForOuterRun(SETUP_PARMS* pSetupParms, const _DEVICE_DATA& DeviceData) = 0;
};

// The object stays its registrar's and must outlive its use; NULL withdraws it.
void RegisterNestedUninstaller(INestedUninstaller* pUninstaller);
// The registered interface, or NULL.
INestedUninstaller* GetNestedUninstaller();
