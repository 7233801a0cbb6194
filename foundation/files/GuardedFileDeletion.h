// Deleting a file whose path came from data that others may have steered (an INF's destination, a
// data folder users may create folders in): by name, forced or left for the next restart only inside
// an administrators-only tree; anywhere else through its folders held from the drive down, never
// through a link, never by taking ownership and never at the next restart.
#pragma once

#include <windows.h>

// Deletes the file. Inside an administrators-only tree (IsInsideAdminOnlyTree) it is
// CFileUtils::DeleteAFile with dwDeleteFlags (ownership and the restart list as those flags allow);
// elsewhere DeleteFileWithoutFollowing, whose emptied folders go up to, not including, the level
// nKeepDepth (HeldPathDepth; -1: none go). Answers the DELETE_FILE_* result bits of DeleteAFile:
// DELETE_FILE_DONE (with DELETE_FILE_REBOOT_REQUIRED when it waits for the restart), else 0, with
// the refusal logged.
DWORD DeleteFileGuarded(LPCSTR pszPath, DWORD dwDeleteFlags, int nKeepDepth);
