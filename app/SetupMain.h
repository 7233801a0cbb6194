// The run of the program, called by the executable's entry point.
#pragma once

#include <windows.h>

// Runs the program with its command line; returns the process exit code.
int SetupMain(HINSTANCE hInstance, LPCSTR pszCmdLine);
