// CDIFxInstall: puts a driver package into the driver store through the driver-install framework
// (DIFxAPI), for a present device, for devices not present, or into the store alone. A direct
// base of the install engine's object. The library is loaded by full path for each call, from the
// system folder or else the setup folder, and only on Windows Vista and later.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"
#include "framework/CString.h"

#include <windows.h>

// The pre-install's re-enumeration: nothing pending at this many checks, a second apart.
constexpr int DIFX_PENDING_CHECKS = 3;
constexpr DWORD DIFX_PENDING_CHECK_WAIT_MS = 1000;

class CDIFxInstall {
public:
    CDIFxInstall();

    // Keeps p; the configured library name replaces "DIFXAPI.DLL" when it is a bare file name
    // that exists in the setup folder.
    void Initialize(SETUP_PARMS* p);
    // The library's full path into pszPath (MAX_PATH characters, may be NULL); FALSE before Vista
    // or when neither the system folder nor the setup folder has it.
    BOOL IsDifxCase(char* pszPath);
    // The install's status: 0, the library's error, 1 when the library cannot be used.
    DWORD InstallViaDifxApi(const char* pszInfPath, BOOL* pbReboot);
    // The same for a present device: a repair when its driver is this package's version and the
    // package is in the store; 1603 when an outside abort request came during the call.
    DWORD InstallViaDifxApi(const char* pszInfPath, const char* pszBusTypeAndDeviceID, BOOL* pbReboot);
    BOOL PreInstallViaDifxApi(const char* pszInfPath, BOOL bDoSystemEnum);
    BOOL IsReInstallSameVersionCase(const char* pszInfPath, const char* pszBusTypeAndDeviceID);
    // Each INF of the list installed once, in list order; TRUE when one install gave 0.
    BOOL InstallViaDifxApiWithDeviceNotEnumerated(CList<_DEVICE_DATA, const _DEVICE_DATA&>* pDevices,
                                                  BOOL* pbReboot);

    const CString& GetDifxFileName() const { return m_csDIFxFileName; }

private:
    CString m_csDIFxFileName;
    SETUP_PARMS* m_pSetupParms;
};

// The library path the two classes look for: the system folder's DIFXAPI.DLL, else the setup
// folder (ending with a backslash; NULL for none) + pszLocalName when that file lies in an
// administrators-only tree. Logs under the caller's scope.
class CLogScope;
BOOL FindDifxLibrary(CLogScope& log, const char* pszSetupFolder, const char* pszLocalName, CString& csPath);
