// The texts of an archive entry (folder and name) come from the package file and are trusted no
// further than these checks: relative, no "..", no drive or stream colon, no device names, no
// short-name aliases, and the joined path must stay under the target folder.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// TRUE when a name has the shape of a short (8.3) name that a file system makes up for a long one:
// at most eight characters, then at most one dot and three more, with a '~' among them. Windows
// makes "LONGFI~1.TXT" and, after a few of those, "LO1A2B~1.TXT"; Wine makes "LONG~LMQ.TXT"; the
// characters a short name cannot hold become '_' or go. Such a name may open another entry's file,
// whatever the shape's details, so the shape alone decides.
BOOL IsShortNameShaped(const CString& csName);
// TRUE when the entry's name or a level of its folder is shaped like a short name.
BOOL IsShortNameShapedEntry(const CString& csFolder, const CString& csName);

// One file or folder name: not empty, no separator, colon, wildcard or control character, not
// ending in a dot or a blank (which covers "." and ".."), not a device name such as "NUL", not
// shaped like a short name.
BOOL IsSafeArchiveName(const CString& csName);

// "++EMPTY--", or names that pass IsSafeArchiveName joined by single backslashes.
BOOL IsSafeArchiveFolder(const CString& csFolder);

// Joins the target folder (with its trailing backslash), the entry's folder and its name.
// csFolderPath gets the folder the file goes into (with a trailing backslash), csFilePath the
// file. FALSE when a text fails its check or the resolved path is not under the target.
BOOL BuildArchiveEntryPath(const CString& csTarget, const CString& csFolder, const CString& csName,
                           CString& csFolderPath, CString& csFilePath);
