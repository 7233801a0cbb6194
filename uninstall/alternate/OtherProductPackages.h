// Whether another package of this product is installed beside the one an uninstall removes: the
// machine-wide parts the packages share (the scheduled task, the extension service, the saved
// install record with its copies) stay while one is, and so does the folder its program lies in.
#pragma once

#include <windows.h>

// TRUE when an Add/Remove entry, in either view this program's entries lie in, is an uninstall
// command of this program ("-U" and "-I", its program a present copy of this program) whose "-I"
// list is not pszOwnID (the package being removed, compared without case). With pszFolder, only
// such an entry whose program lies in that folder counts.
BOOL IsOtherProductPackageInstalled(LPCSTR pszOwnID, LPCSTR pszFolder = NULL);
