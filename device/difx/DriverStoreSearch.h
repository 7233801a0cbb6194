// Finding a driver package's copy in the driver store and its published OEM INF: by the store's own
// record of which package a published OEM INF names, or by content (the package INF is read once,
// then each store INF once), where the same text may lie in more than one package: a text held by
// several answers with none, as any of them may be another vendor's.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

#define DRIVER_STORE_FOLDER "\\DriverStore\\FileRepository"
#define DRIVER_STORE_OLD_FOLDER "\\DRVSTORE"

// The store folder under the system folder (the newer name first); FALSE when neither exists.
BOOL FindDriverStoreFolder(CString& csStoreFolder);

// Walks the store folder's package folders and their "*.INF" files in listing order and appends
// every INF with the same text as pszInfPath; their count. An INF that cannot be read never
// matches and never ends the walk. The walk reads the native store (file-system redirection off).
int FindStoreInfsByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CStringList& cslStoreInfPaths);

// The store package folder's name ("tlvr.inf_amd64_1a2b...") that the system's driver database
// names for a published OEM INF ("oem12.inf"): HKLM "SYSTEM\DriverDatabase\DriverInfFiles\<name>",
// its "Active" package, else the first it lists. FALSE when the database has no record of the
// name or its record names no package folder.
BOOL FindStorePackageByPublishedName(LPCSTR pszOemInfName, CString& csPackage);

// The store's record of a published OEM INF ("oem12.inf"): the package folder that the system's
// driver database names for it (FindStorePackageByPublishedName), and in it the INF named by the
// folder's name up to ".inf_". FALSE when the record is missing or names no INF that exists.
BOOL FindStoreInfByPublishedName(LPCSTR pszStoreFolder, LPCSTR pszOemInfName, CString& csStoreInfPath);

// TRUE when the INF lies directly in the Windows INF folder under a published name ("oem<n>.inf").
BOOL IsPublishedOemInf(LPCSTR pszInfPath);

// The published OEM INF of a package's INF: a published OEM INF is its own; for an INF of any other
// folder (the package's copy), the one OEM INF of the INF folder with the same text. FALSE when
// none or several hold that text.
BOOL FindOemCopyOfPackageInf(LPCSTR pszInfPath, CString& csOemInfPath);

// The store INF of a package's INF: the package the driver database names for its published OEM
// INF (the INF itself, or its one OEM copy: FindOemCopyOfPackageInf); without a published name
// the database has a record of, the one store INF of the same text. FALSE when the database's
// package is not there, or none or several store INFs hold the text.
BOOL FindStoreInfOfPackageInf(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath);
