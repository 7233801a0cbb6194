// The texts of an archive entry (folder and name) come from the package file and are trusted no
// further than these checks: relative, no "..", no drive or stream colon, no device names, and
// the joined path must stay under the target folder.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// One file or folder name: not empty, no separator, colon, wildcard or control character, not
// ending in a dot or a blank (which covers "." and ".."), not a device name such as "NUL".
BOOL IsSafeArchiveName(const CString& csName);

// "++EMPTY--", or names that pass IsSafeArchiveName joined by single backslashes.
BOOL IsSafeArchiveFolder(const CString& csFolder);

// Joins the target folder (with its trailing backslash), the entry's folder and its name.
// csFolderPath gets the folder the file goes into (with a trailing backslash), csFilePath the
// file. FALSE when a text fails its check or the resolved path is not under the target.
BOOL BuildArchiveEntryPath(const CString& csTarget, const CString& csFolder, const CString& csName,
                           CString& csFolderPath, CString& csFilePath);
