// The stand-in driver-install framework library (testbed/difx/) for the DIFx tests: copied over the
// DIFXAPI.DLL of each system folder a program may load it from (SystemLibraryStandIn.h), answering
// as the test sets, journaling each call. It is loaded only when WINEDLLOVERRIDES holds
// "difxapi=n", which the run gives the DIFx tests (Available() tells). Settings reach the library
// through environment variables of this process (and its children) and end with the object, which
// also takes out of the store and the INF folder what the stand-in put there for the packages it
// was given.
#pragma once

#include "device/DeviceApiTable.h"
#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace testbed {

class DifxStandIn {
public:
    DifxStandIn();
    ~DifxStandIn();
    DifxStandIn(const DifxStandIn&) = delete;
    DifxStandIn& operator=(const DifxStandIn&) = delete;

    // True when this process loads the stand-in instead of Wine's own library.
    static bool Available();
    // The system folder's copy as this process sees it.
    static std::string SystemLibraryPath();

    void SetStatus(DWORD dwStatus);
    void SetReboot(bool bReboot);
    // The outside abort request is left during each install call.
    void SetAbortDuringInstall(bool bAbort);
    // The calls so far: "<function> <flags> <INF path>".
    std::vector<std::string> Calls() const;

private:
    // Every test of the stand-in writes OEM INFs into the INF folder.
    SharedStateLock m_infFolderLock{"InfFolder"};
    ScratchFolder m_folder{"difx"};
};

// SetupGetInfDriverStoreLocationA as the stand-in store answers it (Wine has none): the store INF
// whose bytes equal those of %windir%\INF\<FileName>.
BOOL WINAPI StandInStoreLocation(PCSTR FileName, PSP_ALTPLATFORM_INFO, PCSTR, PSTR ReturnBuffer,
                                 DWORD ReturnBufferSize, PDWORD RequiredSize);

// How many package folders of the store (DriverStoreFolder()) hold an INF with this file's bytes.
int StoreCopiesOf(const std::string& infPath);

} // namespace testbed
