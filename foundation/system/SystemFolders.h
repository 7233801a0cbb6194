// Where the program runs from and the system folders it works in.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The Windows folder, without a trailing backslash; FALSE when it does not fit MAX_PATH.
BOOL GetWindowsFolderText(CString& csFolder);

// The running program's full path, however long; empty when it cannot be read.
CString GetModulePath();

// The running program's folder into pszPath (MAX_PATH characters): with its trailing backslash,
// or without it when bWithoutBackslash is set. FALSE, with pszPath empty, when the program's path
// cannot be read whole.
BOOL GetModuleFolder(LPSTR pszPath, BOOL bWithoutBackslash);

// The running program's file name without its folder into pszName (MAX_PATH characters).
// FALSE, with pszName empty, when the program's path cannot be read whole.
BOOL GetModuleFileNameOnly(LPSTR pszName);

// The Windows folder followed by "\TEMP\" into pszPath (cchPath characters); with bCreate the
// folder is created when missing. FALSE, with pszPath unchanged, when the path does not fit.
BOOL GetWindowsTempFolder(LPSTR pszPath, DWORD cchPath, BOOL bCreate);
// TRUE when the file lies in a folder of its own directly in the Windows temporary folder
// ("<Windows>\TEMP\<folder>\<file>"), where the program makes the copies of itself that run in
// its place: the self-deleting copy, the copy of a program started from a folder others can change.
BOOL LiesInWindowsTempCopyFolder(LPCSTR pszPath);

// The Windows folder up to and including its first backslash ("C:\") into pszDrive (cchDrive
// characters). FALSE, with pszDrive unchanged, when it cannot be read or does not fit.
BOOL GetWindowsDrive(LPSTR pszDrive, DWORD cchDrive);

// The native Program Files folder ("ProgramFilesDir" in the system's registry view, no trailing
// backslash as stored). FALSE, with csFolder unchanged, when it cannot be read or is no path of
// at most MAX_PATH characters.
BOOL GetNativeProgramFilesFolder(CString& csFolder);

// TRUE when the running program lies under the Program Files folder in a folder of the maker.
BOOL IsRunFromInstalledFolder();

// The rule behind IsRunFromInstalledFolder: the path contains the Program Files folder and the
// maker's name, both without regard to case.
BOOL IsInstalledFolderPath(LPCSTR pszModulePath, LPCSTR pszProgramFilesDir);
