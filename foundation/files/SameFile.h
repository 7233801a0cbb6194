// Whether two paths name one file, whatever spelling, short name, link or redirection led there.
#pragma once

#include <windows.h>

// TRUE when the two paths are the same full path without regard to case, or both open as one file
// (the same volume and file index).
BOOL IsSameFile(LPCSTR pszFirst, LPCSTR pszSecond);
// TRUE when two open handles reach one file (the same volume and file index).
BOOL IsSameFileByHandle(HANDLE hFirst, HANDLE hSecond);
