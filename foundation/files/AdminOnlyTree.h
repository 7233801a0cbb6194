// Where an elevated run may act on a path by its name later on (a deletion at the next restart, an
// ownership change, a program started as one of its own): only inside a tree that nobody but
// administrators and the system can change, where no link can be planted between the look and the act.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// TRUE when the existing path lies strictly below one of the Program Files folders or the Windows
// folder, names no stream ("C:\Windows\Temp:x.exe"), no folder on the way down from there is a link
// (nor the path itself), and that top folder and every level below it down to the path are owned by
// Administrators or SYSTEM (IsOwnedByTrustedOwner) and grant nobody else a right to change them
// (HasNoForeignWriteRight): the path itself and the folder that holds a file no write, append, add
// or attribute right at all, the folders above them no delete, delete-child, list or owner right
// (adding new names beside the one on the way changes nothing, and the Windows temporary folder
// lets users do it). A data folder that users may create folders in (ProgramData, a profile), or a
// folder that took users' rights from the folder it was made in, never counts.
BOOL IsInsideAdminOnlyTree(LPCSTR pszPath);

// TRUE when the existing path can be swapped for something else only by someone who may change
// the folder that holds it: the path is no link and names no stream, and that folder lies in an
// administrators-only tree (IsInsideAdminOnlyTree). The path's own owner and access list do not
// count: a file whose list shuts administrators out is the very one an elevated run takes over.
BOOL IsNameInsideAdminOnlyTree(LPCSTR pszPath);
