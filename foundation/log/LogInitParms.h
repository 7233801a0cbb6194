// What the run log's set-up reads from the run's settings: a small record of its own, so that the
// log writer does not depend on the whole setup-parameters record (GetLogInitParms fills it).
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

struct SETUP_PARMS;

// The log set-up's settings of a run: detail and ProgramData placement from the logging
// settings, install mode and "-32TO64" from dwMode, FROM_RQI from dwSetupConfig, and the root
// instance from hRootMutex.
LOG_INIT_PARMS GetLogInitParms(const SETUP_PARMS& setupParms);
