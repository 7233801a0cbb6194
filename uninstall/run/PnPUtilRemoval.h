// A published driver package deleted by the system's pnputil.exe, judged where it lands: pnputil's
// answer is taken only together with the machine (the OEM INF gone, and the package's copy in the
// driver store gone), so that a package the store kept is never taken for removed.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// pnputil's exit codes that say the package was deleted: now, or with a restart to come.
constexpr DWORD PNPUTIL_REMOVED = 0;
constexpr DWORD PNPUTIL_REMOVED_REBOOT = 3010;

// The OEM INF's package in the driver store, looked up natively; read it before the package goes.
// The package the store's own record names for the OEM INF's published name, else the store
// INFs of the same text (several packages can hold one text: any of them may be this one's).
// Nothing is appended when the store holds none or cannot be read.
void FindStoreCopiesOfOemInf(const CString& csOemInf, CStringList& cslStoreCopies);

// Runs pnputil.exe of the native system folder with pszArguments followed by the OEM INF's file
// name and waits. TRUE when the package is gone: the OEM INF and the store copy found before
// (csStoreCopy, may be empty) are no longer there, and pnputil answered a deletion or the package
// was gone before it ran (the driver-install framework took it). *pbReboot is set for 3010.
BOOL RemovePackageByPnPUtil(const CString& csOemInf, const CString& csStoreCopy, LPCSTR pszArguments, BOOL* pbReboot);
// The same for a package whose store copy is one of cslStoreCopies (may be empty): it went when
// one of them is gone.
BOOL RemovePackageByPnPUtil(const CString& csOemInf, const CStringList& cslStoreCopies, LPCSTR pszArguments,
                            BOOL* pbReboot);
