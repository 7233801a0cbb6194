// Windows File Protection's answer for a file, through the system's sfc.dll.
#include "uninstall/removal/SystemFileProtection.h"

#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/SystemExports.h"

namespace {

// Forwards each query through a replaceable function pointer that starts as AskSystem. The export
// is called by address, so this signature has to match the system's.
typedef BOOL(WINAPI* PFN_SFC_IS_FILE_PROTECTED)(HANDLE, LPCWSTR);

BOOL AskSystem(LPCSTR pszPath)
{
    PFN_SFC_IS_FILE_PROTECTED pfn =
        GetKeptSystemLibraryExportAs<PFN_SFC_IS_FILE_PROTECTED>("sfc.dll", "SfcIsFileProtected");
    // Without the export the answer is FALSE, which callers cannot tell from an unprotected file.
    if (pfn == NULL)
        return FALSE;
    CAnsiToWide wide(pszPath);
    return pfn(NULL, wide) ? TRUE : FALSE;
}

SYSTEM_FILE_PROTECTION_QUERY g_pfnQuery = AskSystem;

} // namespace

BOOL IsSystemProtectedFile(LPCSTR pszPath)
{
    return g_pfnQuery(pszPath);
}

SYSTEM_FILE_PROTECTION_QUERY SetSystemFileProtectionQuery(SYSTEM_FILE_PROTECTION_QUERY pfnQuery)
{
    // Saved before the overwrite, so a caller can hand it back later to restore it.
    SYSTEM_FILE_PROTECTION_QUERY pfnPrevious = g_pfnQuery;
    g_pfnQuery = pfnQuery != NULL ? pfnQuery : AskSystem;
    return pfnPrevious;
}
