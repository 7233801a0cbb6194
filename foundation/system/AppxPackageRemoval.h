// The commands that remove a UWP package and its provisioned copy: the native system folder's
// PowerShell and dism, by full path, with the package full name as one literal. A name from the
// registry or a folder name is used only when it is a package full name; anything else could
// carry further PowerShell text.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Letters, digits, ".", "-" and "_" only, and not empty.
BOOL IsAppxPackageFullName(LPCSTR pszName);

// PowerShell's path and the arguments -Command "Remove-AppxPackage -Package '<name>'". FALSE when
// the name is no package full name or the system folder cannot be read.
BOOL BuildRemoveAppxPackageCommand(LPCSTR pszName, CString& csProgram, CString& csArgs);

// dism's path and "/online /remove-provisionedappxpackage /packagename:<name>". FALSE as above.
BOOL BuildRemoveProvisionedAppxCommand(LPCSTR pszName, CString& csProgram, CString& csArgs);
