// The folder switches of a run from the administrators-only copy of an unpacked package: a folder
// the line names inside the package it was started as is the same folder of the copy.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Rewrites the values of "-IPATH", "-PPATH" and "-32TO64" in csCmdLine that name the folder
// pszStartedFrom (the package's folder the user started, ending in a backslash) or a folder below
// it: they name the same folder below pszCopyFolder instead, quoted, and the instances the run
// starts are handed that. A value elsewhere, or a relative one (taken below the copy's own folder
// anyway), stays as it is. The switches keep their order among themselves.
void MapFolderSwitchesToCopy(CString& csCmdLine, LPCSTR pszStartedFrom, LPCSTR pszCopyFolder);
