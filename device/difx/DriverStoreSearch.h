// Finding a driver package's copy in the driver store by content: the package INF is read once,
// then each store INF once, until one holds the same text.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#define DRIVER_STORE_FOLDER "\\DriverStore\\FileRepository"
#define DRIVER_STORE_OLD_FOLDER "\\DRVSTORE"

// The store folder under the system folder (the newer name first); FALSE when neither exists.
BOOL FindDriverStoreFolder(CString& csStoreFolder);

// Walks the store folder's package folders and their "*.INF" files in listing order; the first
// INF with the same text as pszInfPath gives its full path. An INF that cannot be read never
// matches and never ends the walk. The walk reads the native store (file-system redirection off).
BOOL FindStoreInfByContent(LPCSTR pszStoreFolder, LPCSTR pszInfPath, CString& csStoreInfPath);
