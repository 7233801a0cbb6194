// The Run value a forced pre-install leaves behind: the package's mini launcher starts the program
// again at every log-on until an install succeeds and removes the value. Its layout and marker
// word are in PreInstallRunFormat.h, which the launcher's side reads too.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "install/handover/PreInstallRunFormat.h"
#include "framework/CString.h"

#include <windows.h>

// The full value name ("PreInstallDURIRIVID32").
CString GetPreInstallRunValueName();

// The command line a post-restart run gets: every parent-folder switch cut out and every
// continued-stage switch renamed to the post-restart one (any case, with "-" or "/"), its value
// kept.
CString GetPostRestartCommandLine(const CString& csCmdLine);

// The value's text for the launcher, the program and its command line. FALSE (csData empty) when a
// part cannot be carried: an empty or quoted path, a program path with the separator in it, or a
// command line with control characters.
BOOL BuildPreInstallRunData(const CString& csLauncher, const CString& csProgram, const CString& csCmdLine,
                            CString& csData);

// TRUE when a program that runs elevated at every log-on may be started from this path: it exists
// and lies strictly below a Program Files folder, or below the temporary package copy whose root
// is given (empty: none), which must be one of this program's own copies.
BOOL IsTrustedRunProgramPath(const CString& csPath, const CString& csTempCopyRoot);

// The value written for the run (the launcher from the setup folder, the running program, the
// post-restart command line), in the program's own view; the temporary package copy named is the
// one the launcher and the program may lie in. FALSE, with a failure line, when nothing was
// written.
BOOL WritePreInstallRunValue(const SETUP_PARMS& sp, const CString& csTempCopyRoot);
// Takes the value away; TRUE when it is gone (also when there was none).
BOOL DeletePreInstallRunValue();
