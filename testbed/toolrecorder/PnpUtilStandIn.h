// The recorder's work as pnputil.exe: see PnpUtilStandIn.cpp.
#pragma once

// TRUE when the recorder runs under the file name "pnputil.exe".
bool IsRunningAsPnpUtil();
// Carries out a "-f -d <oem INF>" or "/f /d <oem INF>" of the command line.
void CarryOutPnpUtilDeletion(const char* pszCommandLine);
// Carries out a "-i -a <INF>" of the command line: a store folder and the OEM copy.
void CarryOutPnpUtilAddition(const char* pszCommandLine);
