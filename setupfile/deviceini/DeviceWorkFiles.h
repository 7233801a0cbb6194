// The work folders of the device-specific INI data and the package paths its sections name: each
// call that writes a file gets a folder of its own, made fresh in the Windows temporary folder, and
// only files in such folders are ever deleted again.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// "SETUP" followed by the low and the high 32 bits of the current time in seconds (upper-case
// hexadecimal, no leading zeros), with "-<n>" added while that name is taken. FALSE, logged, when
// none could be made.
BOOL CreateDeviceWorkFolder(CString& csFolder);

// Deletes the file, and its folder once empty, when the folder is a work folder this run made
// and the file is no link; anything else is left alone (logged). TRUE when the file is gone.
BOOL DeleteDeviceWorkFile(const CString& csFile);

// The package folder (no trailing backslash) joined with a value that names something inside it
// ("\sub\file" or "sub\file"); FALSE, logged with the key, when the value is empty or leaves the
// folder.
BOOL JoinPackagePath(const CString& csFolder, LPCSTR pszKey, const CString& csValue, CString& csPath);
