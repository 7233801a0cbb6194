// Where the extension service's program lies.
#include "foundation/services/ExtensionService.h"

#include "foundation/system/SystemTools.h"

BOOL GetExtServiceProgramPaths(CString& csImagePath, CString& csFilePath)
{
    char szSystem[MAX_PATH] = {};
    const UINT cch = GetSystemDirectoryA(szSystem, MAX_PATH);
    // With too small a buffer GetSystemDirectoryA returns the size it needs, so MAX_PATH or more
    // means szSystem holds no usable path.
    if (cch == 0 || cch >= MAX_PATH)
        return FALSE;
    csImagePath = CString(szSystem) + "\\" EXT_SERVICE_FILE;
    csFilePath = csImagePath;
    MapToNativeSystemFolder(csFilePath);
    return TRUE;
}
