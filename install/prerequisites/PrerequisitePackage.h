// The prerequisites' shared rules: a package file named by a setup file lies in the setup folder
// (no parent steps, drives, colons or rooted paths), and a package that is missing is reported
// without a message box in silent runs and runs the co-installer started.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

// TRUE when the relative name stays inside the setup folder; logs the refusal otherwise.
BOOL IsNameInsideSetupFolder(const CString& csName);
// The setup folder + the name when IsNameInsideSetupFolder holds, else empty.
CString PackagePathInSetupFolder(const SETUP_PARMS* pSetupParms, const CString& csName);
// Silent and co-installer runs show no message box.
BOOL MayShowMessageBox(const SETUP_PARMS* pSetupParms);

// The application's string of the error boxes' title ("ERROR" in English).
constexpr UINT UI_STRING_ERROR = 31;
// How a prerequisite shows its error box (MessageBoxA unless a test replaces it).
struct PREREQUISITE_UI_TABLE {
    int (*pfnMessageBox)(HWND hWnd, LPCSTR pszText, LPCSTR pszCaption, UINT uType);
};
PREREQUISITE_UI_TABLE& GetPrerequisiteUI();
// A top-most error box with the application's error title.
void ShowPrerequisiteErrorBox(LPCSTR pszText);
// The prerequisites' own files write no log lines: their failures are logged here, and with
// bBox shown in an error box where the run may show one.
void ReportPrerequisiteFailure(const SETUP_PARMS* pSetupParms, LPCSTR pszText, BOOL bBox);
// The platform code and bitness, as the setup-file engine sees them (its platform table).
DWORD GetPrerequisitePlatform();
BOOL IsPrerequisiteOS64Bit();
