// The values of the InstallShield-look check switches, kept next to the setup parameters for the
// device and version checks that such callers ask for.
#pragma once

#include "framework/CString.h"

#include <string>

struct INSTALLSHIELD_STRUCT {
    CString csVHWPNPID;                   // "VHW_PNPID": the device to look for
    CString csCheckVersion;               // "CHECK_VERSION": the version to compare with
    CString csVHWProdCode;                // "VHW_PRODCODE"
    std::wstring csPromptPlugInDeviceStr; // "VHW_PROMPT_STR": the plug-in prompt
};
