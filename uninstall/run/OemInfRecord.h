// The record of the OEM INFs that the INF install directive made (HKLM
// "SOFTWARE\Telvoric\VRDQ\InstallInf", one value per OEM INF, name and data its path): a value goes
// once its package is gone. A value is a path another program could have written:
// it counts only when it names an "oem<n>.inf" directly in the Windows INF folder.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// TRUE when the path is "<Windows>\INF\oem<digits>.inf" (any case).
BOOL IsRecordedOemInfPath(const CString& csPath);

// Deletes every value of the record whose OEM INF is gone (its package was removed); the record's
// keys go with their last value. A value whose OEM INF is still there, or whose path is no OEM INF
// of the INF folder, stays.
void ForgetGoneOemInfs();
