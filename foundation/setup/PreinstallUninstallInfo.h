// The Add/Remove entry that a driver INF writes for itself, as the INF reader finds it in the
// device's install section and a pre-install records it. Fields the INF does not set stay as they were.
#pragma once

#include "framework/CString.h"

struct PREINSTALL_UNINSTALL_INFO {
    CString csUninstallKey;     // the sub-key of the "UninstallString" line
    CString csDisplayName;
    CString csDisplayVersion;
    CString csPublisher;
    CString csDisplayIcon;
    CString csUninstallString;  // the "UninstallString" data
};
