// Opening files and folders without being led elsewhere: a junction, a symbolic link or a second
// name of a file (a hard link) that someone else planted must never make an elevated run read,
// write or change the security of what it points to.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The answers (last error) of OpenWithoutFollowing for what it refuses.
constexpr DWORD LINK_REFUSED_REPARSE_POINT = ERROR_CANT_RESOLVE_FILENAME;
constexpr DWORD LINK_REFUSED_MORE_THAN_ONE_NAME = ERROR_TOO_MANY_LINKS;

// TRUE when the path names a reparse point (junction, symbolic link, mount point).
BOOL IsReparsePointPath(LPCSTR pszPath);

// TRUE when the path, or an existing folder on it below csTop (csTop itself is not looked at), is
// a reparse point. A path that does not lie below csTop counts as one.
BOOL HasReparsePointBelow(const CString& csTop, const CString& csPath);

// Opens the path as itself, never what a reparse point there names (FILE_FLAG_OPEN_REPARSE_POINT),
// and refuses a reparse point and a file of more than one name: INVALID_HANDLE_VALUE, the last error
// LINK_REFUSED_*. dwDisposition is OPEN_EXISTING, OPEN_ALWAYS or CREATE_NEW: a truncating open would
// cut the file before it could be looked at (the caller truncates through the handle). Folders need
// FILE_FLAG_BACKUP_SEMANTICS in dwFlags. Writes no log lines: the log writer opens its file so.
HANDLE OpenWithoutFollowing(LPCSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags);
