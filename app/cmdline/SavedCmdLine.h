// The saved "CmdLine" value of the parameter key: the driver update leaves its "PINI" switch there
// for the run that the co-installer starts meanwhile. A value left behind would reach every later
// run, so only that switch is taken, and only while the co-installer runs.
#pragma once

#include "app/cmdline/CCmdLineParser.h"
#include "framework/CString.h"

// What a saved command line gives the run.
struct SAVED_CMDLINE_TAKEN {
    CString csAccepted;  // "-PINI" or "-PINI=<name>"; empty when nothing is taken
    CString csMessage;   // the start-up message on what was left out; empty when nothing was
};

// csSaved is the normalised value; bCoInstRunning says whether the co-installer's mutex exists.
SAVED_CMDLINE_TAKEN TakeSavedCmdLine(const CCmdLineParser& parser, const CString& csSaved, BOOL bCoInstRunning);
