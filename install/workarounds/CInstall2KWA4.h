// CInstall2KWA4: a workaround group of the install engine without data of its own.
#pragma once

#include "framework/CString.h"

#include <windows.h>

class CInstall2KWA4 {
public:
    // ---- Borrowed: members built elsewhere, declared here until they land ----
    // The four-part hardware ID of the present device of the ID; FALSE when none was found.
    BOOL DoWA(LPCSTR pszBusTypeAndDeviceID, CString& csHardwareID);
};
