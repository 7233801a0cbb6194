// What the install engine takes from the application above it: the plug-in prompt (a dialog of
// the application's) and the application's command-line switch reader. The application puts its
// entries in this table at start-up; an empty entry means the service is not there, and the
// engine goes without it with a log line (no prompt counts as closed by the user; a switch is not
// found).
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

struct INSTALL_APP_SERVICES_TABLE {
    // Shows the plug-in prompt for the candidate devices and waits until it closes: IDOK when one
    // of them became present, IDCANCEL when the user closed it.
    INT_PTR (*pfnShowPlugInPrompt)(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pCandidates);
    // Finds the switch (its name without "-" or "/", upper case) with or without a value, cuts it
    // out of csCmdLine and puts its value (empty when none) into csValue; FALSE, both unchanged,
    // when the line does not carry it.
    BOOL (*pfnTakeOptionalSwitch)(CString& csCmdLine, LPCSTR pszSwitch, CString& csValue);
};

// The table in use; its entries start empty. Tests may replace entries and must restore them.
INSTALL_APP_SERVICES_TABLE& GetInstallAppServices();

// The entries' calls as the engine makes them: an empty entry is logged and answers IDCANCEL,
// resp. FALSE.
INT_PTR ShowPlugInPrompt(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pCandidates);
BOOL TakeOptionalSwitch(CString& csCmdLine, LPCSTR pszSwitch, CString& csValue);
