// What the end of an uninstall asks of the uninstall engine: its Add/Remove entries and its saved
// install information removed.
#pragma once

#include "foundation/setup/SetupParms.h"

#include <windows.h>

// KUninstall::DeleteUninstallerInfo: the uninstaller's Add/Remove entries for the device filter;
// TRUE once the search ran.
BOOL DeleteUninstallerInfo(LPCSTR pszDeviceFilter);
// CUninstall::DeleteSavedInstallInfo: the saved install information of the run's parameter key.
void DeleteSavedInstallInfo(SETUP_PARMS* pSetupParms);
