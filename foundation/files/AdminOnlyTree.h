// Where an elevated run may act on a path by its name later on (a deletion at the next restart, an
// ownership change, a program started as one of its own): only inside a tree that nobody but
// administrators and the system can change, where no link can be planted between the look and the act.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// TRUE when the existing path lies strictly below one of the Program Files folders or the Windows
// folder, no folder on the way down from there is a link (nor the path itself), and that top folder
// and every level below it down to the path are owned by Administrators or SYSTEM
// (IsOwnedByTrustedOwner). A data folder that users may create folders in (ProgramData, a profile)
// never counts.
BOOL IsInsideAdminOnlyTree(LPCSTR pszPath);
