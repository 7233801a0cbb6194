// What the run log's set-up reads from the run's settings. The application fills it from its
// setup parameters; the foundation knows nothing of that record.
#pragma once

#include <windows.h>

struct LOG_INIT_PARMS {
    BOOL bDetailLog = FALSE;          // detail lines are written
    BOOL bCommonAppDataLog = FALSE;   // the log goes under ProgramData
    BOOL bInstallMode = FALSE;        // an install run (else an uninstall run)
    BOOL b32To64Mode = FALSE;         // the run was started as "-32TO64"
    BOOL bFromRQI = FALSE;            // the run was started by the co-installer ("-PNPID_FROM_RQI")
    BOOL bRootInstance = FALSE;       // this process is the setup's root instance
};
