// The commands that take a UWP package away: PowerShell's Remove-AppxPackage for the installed
// package and DISM's removal of its provisioned copy. A package full name comes from the registry
// or a folder name, so it is used only when it is one: letters, digits, ".", "-" and "_"; it is
// passed to PowerShell as one single-quoted literal, never as script text. Both tools start by
// full path from the native system folder (a copy planted beside a downloaded package never runs).
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The longest package full name taken (Windows' own limit is 127 characters).
constexpr int UWP_PACKAGE_NAME_MAX = 255;
// The tools below the native system folder.
#define UWP_POWERSHELL_TOOL "WindowsPowerShell\\v1.0\\powershell.exe"
#define UWP_DISM_TOOL "dism.exe"

// TRUE for a package full name of the allowed characters, not empty and not longer than the limit.
BOOL IsUWPPackageFullName(LPCSTR pszName);

// PowerShell and its arguments: -Command "Remove-AppxPackage -Package '<name>'". FALSE, nothing
// built, for a name that is no package full name or when the system folder cannot be read.
BOOL BuildRemoveAppxPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs);
// DISM and its arguments: /online /remove-provisionedappxpackage /packagename:<name>. FALSE as above.
BOOL BuildRemoveProvisionedPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs);
