// CVistaWaveRTWA: WaveRT drivers need a call into the package's co-installer library once the
// devices are installed. The library is the first DLL of the setup folder, of the program's own
// machine type, whose export table names "GetCoInstID"; it is found by reading the files, and only
// that one is loaded, by its full path. Used as a local object after a successful review.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

#define WAVERT_DLL_PATTERN "*.DLL"
// The export that marks the package's co-installer library, and the one that is called.
#define WAVERT_MARK_EXPORT "GetCoInstID"
#define WAVERT_CALL_EXPORT "VistaWaveRTWA"

// The call: the device's hardware ID as the models section gives it; the answer is not read.
typedef DWORD(WINAPI* PFN_VISTAWAVERTWA)(LPCSTR pszBusTypeAndDeviceID);

class CVistaWaveRTWA {
public:
    // Calls the library's "VistaWaveRTWA" once for every device of the list that this run
    // installed (SetupStatus 2 or 5). Nothing when the folder has no such library.
    void Run(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pDevices);
    // The full path of the co-installer library of the folder; FALSE when there is none.
    BOOL FindCoInstallerLibrary(LPCSTR pszFolder, CString& csLibrary);
};
