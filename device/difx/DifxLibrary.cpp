// Loading the driver-install framework library for one operation.
#include "device/difx/DifxLibrary.h"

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
    if (IsFullPath(pszFullPath))
        m_hLibrary.Reset(LoadAdminOnlyLibrary(pszFullPath));
}

BOOL GetWindowsFolderText(CString& csFolder)
{
    char szWindows[MAX_PATH];
    UINT uLength = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (uLength == 0 || uLength >= MAX_PATH)
        return FALSE;
    csFolder = szWindows;
    csFolder.TrimRight('\\');
    return TRUE;
}
