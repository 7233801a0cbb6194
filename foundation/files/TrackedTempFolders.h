// Folders and files that a run makes below the Windows temporary folder, recorded in the registry
// when they are made, so that the root instance removes them at the end of the setup whichever
// instance made them.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The records, under HKEY_LOCAL_MACHINE (64-bit view on 64-bit Windows): one REG_SZ value per
// item, whose name and data are both its full path.
#define CREATED_TEMP_FOLDERS_KEY "Software\\Telvoric\\CreatedTempFolders"
#define COPIED_TEMP_FILES_KEY "Software\\Telvoric\\CopiedFilesToTempFolder"

// Creates the folder of that name (one plain name) fresh in the Windows temporary folder, open to
// Administrators and SYSTEM only, records it and puts its path, without a trailing backslash,
// into pszPath (MAX_PATH characters). FALSE, with pszPath empty and nothing recorded, when the
// name is no plain name or the folder cannot be made fresh (one that exists already is never
// taken over).
BOOL CreateTrackedTempFolder(LPCSTR pszFolderName, LPSTR pszPath);

// Like CreateTrackedTempFolder, for a folder of the run's own whose name no one may know
// beforehand: the stem (one plain name) followed by random digits (CreateUniqueAdminOnlyFolder), so
// that no name planted before, and no other folder asked for with the same stem, is ever taken.
// csFolder gets its path, without a trailing backslash.
BOOL CreateFreshTrackedTempFolder(LPCSTR pszStem, CString& csFolder);

// TRUE when the folder (without trailing backslash) is recorded as made by a run and lies in the
// Windows temporary folder.
BOOL IsTrackedTempFolder(LPCSTR pszFolder);

// Copies the file under that name (one plain name) into a fresh folder of an unguessable name
// below the Windows temporary folder, open to Administrators and SYSTEM only, gives the copy
// normal attributes and the same access list, records the folder and the copy and puts the copy's
// path into pszPath (MAX_PATH characters). FALSE, with pszPath empty and nothing recorded, when
// the name is no plain name or the copy failed.
BOOL CopyFileToTrackedTempFolder(LPCSTR pszSourceFile, LPCSTR pszFileName, LPSTR pszPath);

// Deletes every recorded file and folder that lies below the Windows temporary folder (others are
// left alone and their records dropped). The record of an item that could not be removed stays,
// so that a later clean-up tries again; the keys go with their last value.
void DeleteCreateTempFolderAndFiles();
