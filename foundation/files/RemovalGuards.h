// The rules that keep a recorded path from steering a deletion outside what the record is about:
// a tracked temporary item lies below the Windows temporary folder; an uninstaller folder lies
// below a Program Files folder and is none of the shared or system folders there.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The path as a full local path ("C:\..."): "." and ".." resolved, short names made long where
// the path exists, no trailing backslash (except after a bare drive). FALSE for a relative path,
// a network path or one that cannot be resolved.
BOOL GetCanonicalPath(LPCSTR pszPath, CString& csFullPath);

// TRUE when the full path lies strictly below the full folder (both canonical, compared without
// regard to case).
BOOL IsPathBelow(const CString& csFullPath, const CString& csFullFolder);

// The rule for uninstaller folders on canonical paths: strictly below one of the Program Files
// folders, and neither inside one of the protected folders nor in a shared or system folder of
// Program Files (the first level below it: "Common Files", "Windows ...", "Internet Explorer",
// "Microsoft.NET", ...).
BOOL IsRemovableProgramFolderPath(const CString& csFullFolder, const CStringList& cslProgramFiles,
                                  const CStringList& cslProtected);

// The Program Files folders of this system (both of them on 64-bit Windows, from the registry)
// and the shared folders that are never removed as a whole (the "Common Files" folders), each in
// its canonical form (GetCanonicalPath).
void GetProgramFilesFolders(CStringList& cslProgramFiles, CStringList& cslProtected);

// Where GetProgramFilesFolders takes its folders from (the registry unless replaced); tests point
// it at folders of their own, as the system's Program Files folders are never empty. Answers the
// previous reader; NULL puts the registry back.
typedef void (*PROGRAM_FILES_READER)(CStringList& cslProgramFiles, CStringList& cslProtected);
PROGRAM_FILES_READER SetProgramFilesReader(PROGRAM_FILES_READER pfnReader);

// The path (narrow or wide; it need not exist) is one of the Program Files folders, however it is
// spelt (short names, "..", a trailing backslash, letter case).
BOOL IsProgramFilesFolder(LPCSTR pszPath);
BOOL IsProgramFilesFolder(LPCWSTR pszPath);
// The path lies strictly below one of the Program Files folders, however it is spelt: the only
// place where emptied parent folders are left for removal at the next restart.
BOOL IsBelowProgramFiles(LPCSTR pszPath);

// TRUE when the folder may be removed as an uninstaller folder: IsRemovableProgramFolderPath on
// this system's folders, and the folder is no link to somewhere else.
BOOL IsRemovableProgramFolder(LPCSTR pszFolder);

// TRUE when the path lies strictly below the Windows temporary folder and is no link to
// somewhere else.
BOOL IsInsideWindowsTempFolder(LPCSTR pszPath);
