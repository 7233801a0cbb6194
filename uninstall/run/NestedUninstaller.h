// The uninstalls an install runs inside its own run, served by short-lived uninstall engines on the
// outer run's parameters. The application registers it at start-up.
#pragma once

#include "foundation/setup/NestedUninstall.h"

class CNestedUninstaller : public INestedUninstaller {
public:
    BOOL UninstallForOuterRun(SETUP_PARMS* pSetupParms) override;
    BOOL UninstallUnpluggedDeviceForOuterRun(SETUP_PARMS* pSetupParms, const _DEVICE_DATA& DeviceData) override;
};

// Registers the program's one CNestedUninstaller (RegisterNestedUninstaller); FALSE withdraws it.
void RegisterUninstallEngineServices(BOOL bRegister = TRUE);
