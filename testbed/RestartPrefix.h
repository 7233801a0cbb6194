// The prefix where tests leave work for the next restart: its name, the restart itself ("wineboot
// -r" carries out the restart-time list and the RunOnce commands), and a victim program that holds
// a file open so that deleting it must wait for the restart.
#pragma once

#include "testbed/TestPrograms.h"

#include <string>

namespace testbed {

// The prefix of the restart tests (tests/CMakeLists.txt); they skip themselves elsewhere.
extern const char* const RESTART_PREFIX;

// Restarts the prefix; true when wineboot reported success.
bool RestartPrefix();

// Starts a copy of the victim (made in exeFolder when missing) that holds the file open without
// any sharing; true when it runs.
bool HoldFileOpen(RunningProgram& holder, const std::string& exeFolder, const std::string& path);
// Ends the holder and waits for it.
void ReleaseHeldFile(RunningProgram& holder);

} // namespace testbed
