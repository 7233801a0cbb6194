// CCabFile: the cabinet files that setup INI files name. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include "framework/CString.h"

#include <windows.h>

class CCabFile {
public:
    // ---- Borrowed: members built elsewhere, declared here until they land ----
    // A folder (ending with a backslash) holding a cabinet and no INF: the cabinet is extracted
    // into a fresh temporary folder, which the object removes when it goes; TRUE with its path.
    BOOL IsCabinetFileInstall(LPCSTR pszFolder, CString& csTargetPath);
};
