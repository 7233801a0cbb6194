// What a run from the administrators-only copy takes on once it knows it is one: its launcher is
// part of the run, and the libraries of an unpacked package it carries load only when the maker
// signed them.
#pragma once

#include <windows.h>

// pszProgramPath: the copy's own program; bPackedProgram: whether the program carries its package
// (its copy's folder then holds the program alone, and whatever it extracts is its own).
void TakeCopyRunRules(LPCSTR pszProgramPath, BOOL bPackedProgram);
