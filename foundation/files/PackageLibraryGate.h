// Libraries of a package copied from a folder others can change: the copy lies in an
// administrators-only folder, but what it carries is what anyone put in the folder it came from.
// Code that is to run inside the program from there must carry the maker's signature.
#pragma once

#include <windows.h>

// Every library below pszFolder (a full path) must carry the maker's signature from now on; NULL
// or empty lifts the rule. Set once, early, by a run from the copy of such a package.
void RequireMakerSignatureBelow(LPCSTR pszFolder);
// TRUE when the library at pszPath, held open as hFile, may load: it lies outside the folder the
// rule names, or it carries the maker's signature. FALSE, with a line naming it, otherwise.
BOOL IsLibraryVouchedFor(HANDLE hFile, LPCSTR pszPath);
