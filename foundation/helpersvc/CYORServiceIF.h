// CYORServiceIF: loading and unloading the helper service of a given type (YOR_SERVICE_TYPE_*),
// with an update when the program carries a newer one, and the request that removes a device's
// speaker and microphone endpoints.
#pragma once

#include <windows.h>

class CYORServiceIF {
public:
    CYORServiceIF() : m_bServiceLoaded(FALSE) {}

    // Installs the type's service unless one answers on its pipe whose installed program is not
    // older than the one the program carries (versions compared as four numbers).
    void LoadYORService(DWORD dwResourceSource, DWORD dwServiceType);
    // Stops and removes the type's service, its program and the "c" request's values.
    void UnloadYORService(DWORD dwServiceType);
    // Asks the helper service to remove the device's speaker and microphone endpoints; loads the
    // service first, once per object. TRUE when the request was written.
    BOOL DeleteMMDeviceSpkrMic(LPCSTR pszDeviceID);
    // TRUE when an endpoint of that direction ("Capture", "Render") and name belongs to the
    // device; only for the log.
    BOOL FindMMDevicesRegKey(LPCSTR pszDirection, LPCSTR pszEndpointName, LPCSTR pszDeviceID);

private:
    BOOL m_bServiceLoaded;
};
