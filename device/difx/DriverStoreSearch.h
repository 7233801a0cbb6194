// Finding a driver package's copy in the driver store: by the store's own record of which package
// a published OEM INF names, or by content (the package INF is read once, then each store INF
// once), where the same text may lie in more than one package.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

#define DRIVER_STORE_FOLDER "\\DriverStore\\FileRepository"
#define DRIVER_STORE_OLD_FOLDER "\\DRVSTORE"

// The store folder under the system folder (the newer name first); FALSE when neither exists.
BOOL FindDriverStoreFolder(CString& csStoreFolder);

// Walks the store folder's package folders and their "*.INF" files in listing order; the first
// INF with the same text as pszInfPath gives its full path. An INF that cannot be read never
// matches and never ends the walk. The walk reads the native store (file-system redirection off).
BOOL FindStoreInfByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath);

// Every store INF with the same text as pszInfPath, appended in listing order; their count.
int FindStoreInfsByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CStringList& cslStoreInfPaths);

// The store's record of a published OEM INF ("oem12.inf"): the package folder that the system's
// driver database names for it (HKLM "SYSTEM\DriverDatabase\DriverInfFiles\<name>", its "Active"
// package, else the first it lists), and in it the INF named by the folder's name up to ".inf_".
// FALSE when the record is missing or names no INF that exists.
BOOL FindStoreInfByPublishedName(LPCSTR pszStoreFolder, LPCSTR pszOemInfName, CString& csStoreInfPath);

// The store INF of a package's INF: for a published OEM INF of the Windows INF folder, the package
// the driver database names for its name (FindStoreInfByPublishedName), since several packages
// can hold one text; else, or without that record, the first store INF of the same text.
BOOL FindStoreInfOfPackageInf(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath);
