// The folder a save run copies the files its uninstall deletes to, and the one folder a restore
// run installs from again. The restore takes the folder the save run recorded, never one found by
// its name: anyone may make a folder of that name in the Windows temporary folder first.
#pragma once

#include "foundation/files/HeldPath.h"
#include "framework/CString.h"

#include <windows.h>

// The record, under HKEY_LOCAL_MACHINE (GetSavedFilesRecordView), where only administrators write.
#define SAVED_FILES_RECORD_KEY "Software\\Telvoric\\SavedFiles"
#define SAVED_FILES_RECORD_VALUE "Folder"
// How deep the restore looks into the recorded folder (the save run writes its files directly in it).
constexpr int SAVED_FILES_MAX_DEPTH = 8;

// Records the folder the save run made (administrators-only, fresh) as the one a restore takes,
// in place of any earlier one.
BOOL RecordSavedFilesFolder(LPCSTR pszFolder);

// The restore's folder: the recorded one, held from the drive down (CHeldPath) and only when it,
// and everything in it, lies in an administrators-only tree (IsInsideAdminOnlyTree: trusted owners,
// nobody else with a write right, no link). TRUE with csFolder its path (no trailing backslash);
// FALSE with csWhy the reason for the log. A record whose folder is gone is dropped.
BOOL HoldSavedFilesFolder(CHeldPath& held, CString& csFolder, CString& csWhy);

// Drops the record when the folder it names is gone (the end of the run removed it).
void ForgetSavedFilesFolderIfGone();
