// Flag words and result words of the file and folder operations of CFileUtils (copy, delete,
// restart-time deletion, folder removal), named once for the operations and their callers.
#pragma once

#include <windows.h>

// The records of the uninstallers that were run (HKLM, the system's view): one value per program,
// name and data its path; the uninstaller-folder clean-up removes their folders.
#define ISDEL_KEY "Software\\ISDel"

// ---- DeleteAFile flag word (dwFlags); other bits are ignored ----
// After the file was deleted now: remove its folder when that is empty.
constexpr DWORD DELETE_FILE_REMOVE_EMPTY_FOLDER = 0x1;
// After the file was deleted now: remove the emptied parent folders upward.
constexpr DWORD DELETE_UPPER_FOLDERS = 0x2;
// After the file was deleted now: wait until the file is no longer seen.
constexpr DWORD DELETE_FILE_WAIT_UNTIL_GONE = 0x4;
// Never schedule the file for deletion at the next restart.
constexpr DWORD DELETE_FILE_NO_REBOOT_DELETE = 0x8;
// On access denied: give up at once with DELETE_FILE_ACCESS_REFUSED; ownership is never taken.
constexpr DWORD DELETE_FILE_NO_FORCE = 0x10;
// Do nothing: the call answers 0.
constexpr DWORD DELETE_FILE_SKIP = 0x20;

// ---- DeleteAFile result word ----
// The file is gone, or its deletion is scheduled for the next restart.
constexpr DWORD DELETE_FILE_DONE = 0x1;
// A restart is needed to finish the deletion.
constexpr DWORD DELETE_FILE_REBOOT_REQUIRED = 0x2;
// Alone: access was denied and DELETE_FILE_NO_FORCE asked not to force the deletion.
constexpr DWORD DELETE_FILE_ACCESS_REFUSED = 0x4;

// ---- DeleteUpperFolders result ----
// A folder that could not be removed is scheduled for deletion at the next restart.
constexpr DWORD DELETE_UPPER_FOLDERS_REBOOT = 0x2;

// ---- CopyAFile destination flags (the INF CopyFiles bits it acts on) ----
// Keep a newer destination.
constexpr DWORD COPY_FILE_NO_OVERWRITE_NEWER = 0x20;
// Overwrite an older version only.
constexpr DWORD COPY_FILE_OVERWRITE_OLDER_ONLY = 0x40;

// ---- DeleteFolder flag word; other bits are ignored ----
// Remove the emptied parent folders afterwards.
constexpr DWORD DELETE_FOLDER_UPPER_FOLDERS = 0x2;
// Take ownership of the folder first.
constexpr DWORD DELETE_FOLDER_TAKE_OWNERSHIP = 0x40;
// The answer of DeleteFolder for an empty name (or a name that is refused).
constexpr int DELETE_FOLDER_NO_NAME = 1;
// CFileUtils::DeleteFolder: the tree (or part of it) stayed, or a link on the way to it refused it.
constexpr int DELETE_FOLDER_NOT_REMOVED = 2;

// ---- Waits ----
constexpr DWORD FILEOPS_POLL_MS = 100;              // while a deleted file or folder disappears
constexpr int FILEOPS_DELETE_WAIT_POLLS = 6;        // a file after its deletion
constexpr int FILEOPS_GONE_WAIT_POLLS = 10;         // a file with DELETE_FILE_WAIT_UNTIL_GONE
constexpr DWORD FILEOPS_TOOL_PAUSE_MS = 500;        // after ending a program and after each tool
constexpr DWORD FILEOPS_COPY_POLL_MS = 200;         // until a copied file is seen
constexpr int FILEOPS_COPY_POLL_COUNT = 50;         // ... at most this often (about 10 s)
constexpr DWORD FILEOPS_TOOL_TIMEOUT_MS = 240000;   // the take-ownership tools' time-out value

// The restart-time deletion list of the system.
#define PENDING_RENAMES_KEY "SYSTEM\\CurrentControlSet\\Control\\Session Manager"
#define PENDING_RENAMES_VALUE "PendingFileRenameOperations"
