// What the uninstall takes back when the run is the program's copy in an administrators-only
// folder that stands in for a program in a folder a user can write (SETUP_PARMS::csStandInFor).
// The copy reads nothing of the folder it was started from, and its own folder holds none of the
// package's files: what the package's files decide (a pre-install's packages, an application's
// setup INI files) is not this run's to take, and what records it (the pre-install's launcher, Run
// value and Add/Remove entry, the application's install section and list roots, the saved
// record) stays for the command that can take it back.
#pragma once

#include "foundation/setup/SetupParms.h"

#include <windows.h>

class CLogScope;

// TRUE when the run is a pre-install's uninstall ("-INORMALPREINSTALL", "-IFORCEPREINSTALL") in a
// stand-in copy: the log says why nothing is removed and names the command of each Add/Remove
// entry of the pre-install, which takes the uninstall over.
BOOL IsStandInPreInstallUninstall(CLogScope& log, const SETUP_PARMS& sp);

// TRUE when the run is a stand-in copy and the folder holds no setup INI file ("*.INI"): an
// application's uninstall pass would read none, and the log says why its records stay.
BOOL IsStandInWithoutSetupFiles(CLogScope& log, const SETUP_PARMS& sp, LPCSTR pszFolder);
