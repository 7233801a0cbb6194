// KINIModem: the modem steps of a setup INI file's install (COM port, driver description). One of
// the engine object's bases; its operations come with the work that needs them.
#pragma once

#include <windows.h>

class KINIModem {
public:
    // Finds the modem among the devices for the steps of a later install. Nothing is found yet:
    // logs that nothing was done.
    void Initialize(LPCSTR pszDeviceID);
};
