// The start of the update-package log, the one log whose file a caller names outright: the elevated
// run makes its folders and empties the file there, so nothing on the way may lead elsewhere.
#pragma once

#include "foundation/log/LogInitParms.h"

#include <windows.h>

// Turns update logging on and starts the update log at pszLogFile (Logger::Init places it): the
// folders it lacks are made administrators-only, and a link at any folder on the way, or at the
// file, refuses the file with a failure line in the run log. FALSE when no file was started.
BOOL StartUpdateLog(LPCSTR pszLogFile, const LOG_INIT_PARMS& parms);
