// Removing a whole folder tree where others may have planted links in it: every folder is entered
// held (CHeldPath), and a link inside goes itself, never what it leads to.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Removes the folder and everything in it. A link in the tree (a junction, a symbolic link) is
// removed as a link where the platform lets it and otherwise stays, with the folders above it; a
// link at the folder itself or on the way to it leaves everything. Never takes ownership and never
// leaves anything for the next restart. TRUE when the folder is gone (or was not there).
BOOL RemoveTreeWithoutFollowing(const CString& csFolder);
