// The install and uninstall engines the run calls. While no engine is registered (the application
// object registers its own for its life), the run gets one that reports every step as failed
// ("no install engine is registered").
#pragma once

#include "foundation/setup/SetupEngines.h"

IInstallEngine* GetInstallEngine();
IUninstallEngine* GetUninstallEngine();
// nullptr puts back the engine that is always there.
void SetInstallEngine(IInstallEngine* pEngine);
void SetUninstallEngine(IUninstallEngine* pEngine);
