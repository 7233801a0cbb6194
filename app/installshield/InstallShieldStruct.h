// The values of the InstallShield-look check switches, kept next to the setup parameters for the
// device and version checks that such callers ask for.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#include <string>

struct INSTALLSHIELD_STRUCT {
    CString csVHWPNPID;                   // "VHW_PNPID": the device to look for
    CString csCheckVersion;               // "CHECK_VERSION": the version to compare with
    CString csVHWProdCode;                // "VHW_PRODCODE"
    std::wstring csPromptPlugInDeviceStr; // "VHW_PROMPT_STR": the plug-in prompt
    // The module whose pictures the plug-in page and its exit confirmation draw (NULL: the
    // program's own file).
    HMODULE hImageModule = NULL;
};
