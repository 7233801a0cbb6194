// The stand-in device-install library, put in place for a run that removes a device.
#include "testbed/NewDevStandIn.h"

#include "testbed/SystemLibraryStandIn.h"

#include <windows.h>

namespace testbed {

bool NewDevStandIn::Available()
{
    char sz[512];
    DWORD n = GetEnvironmentVariableA("WINEDLLOVERRIDES", sz, sizeof sz);
    return n > 0 && n < sizeof sz && std::string(sz).find("newdev=n") != std::string::npos;
}

std::string NewDevStandIn::SystemLibraryPath() { return OwnBitnessLibraryPath("NEWDEV.DLL"); }

NewDevStandIn::NewDevStandIn() { PlaceSystemLibraryStandIn("StandInNewDev.dll", "NEWDEV.DLL"); }

bool NewDevStandIn::Loaded()
{
    HMODULE hNewDev = LoadLibraryA("newdev.dll");
    if (hNewDev == NULL)
        return false;
    const bool bStandIn = GetProcAddress(hNewDev, "TestbedStandInNewDev") != NULL;
    FreeLibrary(hNewDev);
    return bStandIn;
}

} // namespace testbed
