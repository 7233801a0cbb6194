// Lists of the files and folders that a wildcard pattern finds. GetFileList and GetFolderList
// append to any list of strings; CFileList is such a list filled when it is built.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// Block size of the lists the file and folder operations build.
constexpr int FILE_LIST_BLOCK_SIZE = 10;

// Appends the files (not folders) that the pattern ("C:\dir\*.INF") finds, in the order the file
// system returns them. A link (a reparse point) is neither listed nor entered. bRecurse: a sub-folder that the pattern itself finds is searched with the
// same name part, its files standing where the sub-folder was met. bUpperCase: the texts are
// upper-cased. bFullPath: the pattern's folder part is put before each name.
void GetFileList(CStringList& list, const CString& csSearchPath, BOOL bRecurse, BOOL bUpperCase,
                 BOOL bFullPath);

// Appends the folders that the pattern finds, always upper-cased: their names (bNameOnly) or the
// pattern's folder part followed by the name. bRecurse: every folder's own sub-folders, at any
// depth and as full paths, come before it, so the deepest folders stand first.
void GetFolderList(CStringList& list, const CString& csSearchPath, BOOL bNameOnly, BOOL bRecurse);

// A list of strings filled with GetFileList when it is built.
class CFileList : public CStringList {
public:
    CFileList(LPCSTR pszSearchPath, BOOL bRecurse, BOOL bUpperCase, BOOL bFullPath);
};
