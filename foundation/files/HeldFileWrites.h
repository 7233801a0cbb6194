// The one road by which the program changes files and folders that others may change too: every
// folder from the drive down is held as itself (CHeldPath) while the work is done, a link on the way
// or at the file itself is refused, and so is a file of more than one name. An elevated run that
// writes where a user may plant links then changes only what it named, never what a link leads to.
//
// Each call answers as the system call it stands for does (FALSE or INVALID_HANDLE_VALUE with the
// last error set); what it refuses answers LINK_REFUSED_REPARSE_POINT or
// LINK_REFUSED_MORE_THAN_ONE_NAME (LinkChecks.h). None writes log lines: the log writer writes its
// files through them.
#pragma once

#include "foundation/files/HeldPath.h"

#include <windows.h>

// Creates the folder and every missing folder above it (missing: how a missing one is made,
// HELD_PATH_CREATE_INHERITED or HELD_PATH_CREATE_ADMIN_ONLY). TRUE when it exists afterwards.
BOOL HeldCreateFolder(LPCSTR pszFolder, HELD_PATH_MISSING missing = HELD_PATH_CREATE_INHERITED);

// Opens or creates a file to write (dwDisposition as CreateFile's: CREATE_ALWAYS and
// TRUNCATE_EXISTING empty it through the handle, once it is known to be itself). bMakeFolders: the
// missing folders above it are created as HeldCreateFolder does.
HANDLE HeldCreateFile(LPCSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, BOOL bMakeFolders = FALSE);

// Writes the bytes as the file's whole content (created when missing).
BOOL HeldWriteFile(LPCSTR pszPath, const void* pData, DWORD cbData, BOOL bMakeFolders = FALSE);

// Copies a file's content and last-write time; the copy is never read-only. bFailIfExists: an
// existing destination stays (ERROR_FILE_EXISTS).
BOOL HeldCopyFile(LPCSTR pszSource, LPCSTR pszDestination, BOOL bFailIfExists, BOOL bMakeFolders = FALSE);

// Renames (moves on the same volume) a file; bReplace: an existing file of the new name is replaced.
BOOL HeldMoveFile(LPCSTR pszFrom, LPCSTR pszTo, BOOL bReplace);

// Removes an empty folder.
BOOL HeldRemoveFolder(LPCSTR pszFolder);

// Deletes a file (a read-only one too); never takes ownership and never waits for a restart.
BOOL HeldDeleteFile(LPCSTR pszPath);

// Sets a file's attributes (FILE_ATTRIBUTE_NORMAL alone clears them).
BOOL HeldSetFileAttributes(LPCSTR pszPath, DWORD dwAttributes);

// Copies a folder's files and folders at any depth into the destination (created when missing).
// A link met in the source is left out, never entered; a link in the destination refuses what
// would go through it. TRUE when every file was copied.
BOOL HeldCopyTree(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder);
