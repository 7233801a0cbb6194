// Small helpers on path texts: the parent folder, quotes around a path, the entries of a folder
// listing, and the folder list that
// a search-path text names.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The path up to, not including, its last backslash into pszParent (cchParent characters), so
// "C:\a\b\" gives "C:\a\b" and "C:\a\b" gives "C:\a"; a path without backslash is copied whole.
// FALSE, with pszParent empty, when the result does not fit.
BOOL GetParentFolder(LPCSTR pszPath, LPSTR pszParent, DWORD cchParent = MAX_PATH);

// "." and "..", the entries a folder listing gives for the folder itself and its parent.
BOOL IsDotEntry(LPCSTR pszName);
BOOL IsDotEntry(LPCWSTR pszName);

// A find result that names a folder.
BOOL IsFolderEntry(const WIN32_FIND_DATAA& findData);

// "C:", "C:\" or "\": the top of a drive, which is never removed nor scheduled for removal.
BOOL IsDriveTop(LPCSTR pszPath);
BOOL IsDriveTop(LPCWSTR pszPath);

// The folder part of a path: the text before its last backslash; empty without one.
CString FolderOf(const CString& csPath);

// Removes a double quote that is the first character, then one that is the last character.
void StripQuotes(CString& csText);

// Appends the program's folder (without trailing backslash when bWithoutBackslash is set), then
// each item of pszPathList: items end with a comma (text after the last comma is ignored), are
// trimmed, and are added as they are when not empty and not yet in the list (case-sensitive).
void GetSearchPathList(LPCSTR pszPathList, CStringList& cslPaths, BOOL bWithoutBackslash);
