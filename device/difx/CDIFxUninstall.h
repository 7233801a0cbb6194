// CDIFxUninstall: takes a driver package out of the driver store through the driver-install
// framework: finds the package's store copy (by the driver database, or the one of its text),
// uninstalls it, and deletes its published OEM INF from the Windows INF folder; or removes a store
// package by its published name.
#pragma once

#include "foundation/setup/SetupParms.h"

#include <windows.h>

class CDIFxUninstall {
public:
    CDIFxUninstall();
    explicit CDIFxUninstall(SETUP_PARMS* p);
    ~CDIFxUninstall();
    CDIFxUninstall(const CDIFxUninstall&) = delete;
    CDIFxUninstall& operator=(const CDIFxUninstall&) = delete;

    void Initialize(SETUP_PARMS* p);
    // The library's full path (the setup folder's copy always named "DIFXAPI.DLL").
    BOOL IsDifxCase(char* pszPath);
    // The store INF of pszInfPath's package (FindStoreInfOfPackageInf: for a published OEM INF the
    // package the driver database names), into pszStoreInfPath (MAX_PATH characters).
    BOOL MyDriverPackageGetPath(const char* pszInfPath, char* pszStoreInfPath);
    BOOL UninstallViaDifxApi(const char* pszInfPath, BOOL* pbReboot);
    // Deletes the package's published OEM INF and its PNF: pszInfPath itself when, resolved, it names
    // an OEM*.INF directly in the INF folder; else the one OEM INF of that folder with the same text
    // (FindOemCopyOfPackageInf; none when several hold it). TRUE when one went. Deletions are plain:
    // no program is ended, no ownership taken, nothing left for a restart.
    BOOL DeleteMatchingOEMInf(const char* pszInfPath);
    // Uninstalls the store package published as pszOemInfName ("oem12.inf") with the library at
    // pszDifxLibraryPath (a full path to an existing file, else refused), then deletes the INF.
    BOOL DeleteDriverStore(const char* pszDifxLibraryPath, const char* pszOemInfName, BOOL* pbReboot);

private:
    SETUP_PARMS* m_pSetupParms;
};
