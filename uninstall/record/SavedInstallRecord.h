// The saved install record under the parameter key (szParmsRegKey) and what it names: the readers
// the progress dialog's worker uses (the saved uninstaller for a removal chosen in an install run,
// the saved copy for a reinstall chosen in an uninstall run), and its removal at the end of an
// uninstall. The engine object's members forward here.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "foundation/setup/UninstallerRecords.h"
#include "framework/CString.h"

#include <windows.h>

// The maker's key, removed once nothing is left in it.
#define MAKER_SOFTWARE_KEY "Software\\Telvoric"

// Who removes the record: the application object's engine, or an engine that an outer run
// (an install's uninstall, an INF directive's removal) built and that keeps what that run still
// works with ("UserName", "PreInstallPath" and its package copy, the parameter key itself and the
// application folder TLVRAPP).
enum SAVED_RECORD_OWNER : DWORD {
    SAVED_RECORD_RUN_ENGINE = 0,
    SAVED_RECORD_NESTED_ENGINE = 1,
};

// "InstallPath" of the parameter key; TRUE when it was read.
BOOL ReadSavedInstallPath(const SETUP_PARMS* pSetupParms, CString& csPath);
// "UninstallPath" and then "UninstallCmdline", each trimmed on both sides; TRUE only when both were
// read (the command line is not read when the path is missing).
BOOL ReadSavedUninstallParms(const SETUP_PARMS* pSetupParms, CString& csPath, CString& csCmdLine);

// Removes the saved record and the folders it names, in both registry views and below both
// Program Files folders; only in the root instance (hRootMutex set). Folders go only when the
// removal guard accepts them ("PreInstallPath" only as the program's own package copy); the
// parameter key only when it is a product key right below "Software\". The devices of the list
// on the system (SetupStatus 10 to 12) lose their saved copies (REINSTALL), except in the
// application mode. Every step runs whatever the earlier ones did.
void DeleteSavedInstallRecord(SETUP_PARMS* pSetupParms, const DEVICE_DATA_LIST& kDeviceDataList,
                              SAVED_RECORD_OWNER eOwner);
