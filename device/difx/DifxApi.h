// The Driver Install Frameworks library as this program calls it: our own declarations of its three
// functions (the SDK headers at hand lack them), their flags, the file and export names, and the
// results the wrappers give when the library cannot be used.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#define DIFX_LIBRARY_FILE "DIFXAPI.DLL"
#define DIFX_EXPORT_INSTALL "DriverPackageInstallA"
#define DIFX_EXPORT_PREINSTALL "DriverPackagePreinstallA"
#define DIFX_EXPORT_UNINSTALL "DriverPackageUninstallA"

constexpr DWORD DRIVER_PACKAGE_REPAIR = 0x1;
constexpr DWORD DRIVER_PACKAGE_FORCE = 0x4;
constexpr DWORD DRIVER_PACKAGE_LEGACY_MODE = 0x10;
// The flags of an install and a pre-install (20), and of a same-version reinstall (21).
constexpr DWORD DIFX_INSTALL_FLAGS = DRIVER_PACKAGE_LEGACY_MODE | DRIVER_PACKAGE_FORCE;
constexpr DWORD DIFX_REPAIR_FLAGS = DIFX_INSTALL_FLAGS | DRIVER_PACKAGE_REPAIR;
constexpr DWORD DIFX_UNINSTALL_FLAGS = DRIVER_PACKAGE_FORCE;

// The install wrappers' result when the library cannot be used, and after an outside abort request.
constexpr DWORD DIFX_RESULT_UNAVAILABLE = ERROR_INVALID_FUNCTION; // 1
constexpr DWORD DIFX_RESULT_ABORTED = ERROR_INSTALL_FAILURE;      // 1603

// The installer information the functions accept; this program always passes NULL.
struct DIFX_INSTALLERINFO_A {
    PSTR pApplicationId;
    PSTR pDisplayName;
    PSTR pProductName;
    PSTR pMfgName;
};

typedef DWORD(WINAPI* PFN_DRIVERPACKAGEINSTALLA)(PCSTR DriverPackageInfPath, DWORD Flags,
                                                  const DIFX_INSTALLERINFO_A* pInstallerInfo,
                                                  BOOL* pNeedReboot);
typedef DWORD(WINAPI* PFN_DRIVERPACKAGEPREINSTALLA)(PCSTR DriverPackageInfPath, DWORD Flags);
typedef DWORD(WINAPI* PFN_DRIVERPACKAGEUNINSTALLA)(PCSTR DriverPackageInfPath, DWORD Flags,
                                                    const DIFX_INSTALLERINFO_A* pInstallerInfo,
                                                    BOOL* pNeedReboot);

// The symbolic name of a result code of the library for the log; "UNKNOWN ERROR" for any other.
void DIFxErrorCodeToString(DWORD dwCode, CString& csName);

// TRUE for a bare file name: not empty, no "\", "/" or ":", no "..", shorter than MAX_PATH.
// A configured library name or a published INF name must be one: anything else could name a file
// outside the folder it is meant for.
BOOL IsBareDifxFileName(LPCSTR pszName);
