// The update-package extraction as the install engine's package mode sees it: the update
// framework's conventions belong to the application layer above, which hands this table down.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

struct MUP_EXTRACT_ACCESS {
    // Copies the folders that the framework's own INI files name; TRUE when one was copied.
    BOOL (*pfnExtractDriversToPaths)(SETUP_PARMS* pSetupParms, const CString& csSourceRoot,
                                     const CString& csDestRoot, const CString& csProdCode);
    // Copies the package's per-OS folders to the framework's folders; TRUE when one was copied.
    BOOL (*pfnCopyExtractPaths)(SETUP_PARMS* pSetupParms, const CString& csSourceRoot, const CString& csDestRoot);
    // Starts the update log when the framework named one.
    void (*pfnStartLog)(SETUP_PARMS* pSetupParms);
};
