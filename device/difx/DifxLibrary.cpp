// Loading the driver-install framework library for one operation.
#include "device/difx/DifxLibrary.h"

#include "device/difx/DifxApi.h"
#include "foundation/core/SystemExports.h"
#include "foundation/files/AdminOnlyLibrary.h"

#include <ctype.h>

BOOL IsFullPath(LPCSTR pszPath)
{
    if (pszPath == NULL)
        return FALSE;
    if (isalpha(static_cast<unsigned char>(pszPath[0])) && pszPath[1] == ':' && pszPath[2] == '\\')
        return TRUE;
    return pszPath[0] == '\\' && pszPath[1] == '\\' && pszPath[2] != '\0';
}

CDifxLibrary::CDifxLibrary(LPCSTR pszFullPath)
{
    // A full path only: the library must never be looked for along the search path.
    if (!IsFullPath(pszFullPath))
        return;
    CString csSystem;
    if (GetSystemDifxLibraryPath(csSystem) && csSystem.CompareNoCase(pszFullPath) == 0)
        m_hLibrary.Reset(LoadSystemLibrary(DIFX_LIBRARY_FILE));
    else
        m_hLibrary.Reset(LoadAdminOnlyLibrary(pszFullPath));
}

BOOL GetSystemDifxLibraryPath(CString& csPath)
{
    if (!GetWindowsFolderText(csPath))
        return FALSE;
    csPath += "\\SYSTEM32\\" DIFX_LIBRARY_FILE;
    return TRUE;
}
