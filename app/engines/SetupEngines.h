// The install and uninstall engines the run calls. Until an engine registers itself, the run gets
// one that reports every step as failed ("not available in this build"); the package modes of
// the install engine (building and extracting a package) are already part of this build.
#pragma once

#include "foundation/setup/SetupEngines.h"

IInstallEngine* GetInstallEngine();
IUninstallEngine* GetUninstallEngine();
// nullptr puts back the engine that is always there.
void SetInstallEngine(IInstallEngine* pEngine);
void SetUninstallEngine(IUninstallEngine* pEngine);
