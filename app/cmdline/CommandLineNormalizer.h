// The normal form of a command line before its switches are parsed: the parser compares bytes
// exactly, so upper-casing everything outside double quotes is what makes switches
// case-insensitive while quoted paths and names keep their case.
#pragma once

#include "framework/CString.h"

// Trims the line, removes one pair of double quotes that wraps the whole line and upper-cases
// what is outside double quotes (in the current ANSI code page). CSetupApp::NormalizeCommandLine
// is this operation.
void NormalizeCommandLine(CString& csCmdLine);

// TRUE for the white-space characters of the C locale (blank, tab, line breaks, vertical tab, form
// feed).
bool IsBlank(char c);
