// The one loader of libraries that are not Windows' own.
#include "foundation/files/AdminOnlyLibrary.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/PackageLibraryGate.h"
#include "foundation/log/LogScope.h"
#include "framework/CString.h"

namespace {

// Read, shared for reading alone: while the library is checked and loaded nobody may write,
// rename or delete it.
constexpr DWORD LIBRARY_HOLD_ACCESS = GENERIC_READ;
constexpr DWORD LIBRARY_HOLD_SHARE = FILE_SHARE_READ;
// The library's imports: its own folder (in the checked tree), then the system folder.
constexpr DWORD LIBRARY_LOAD_FLAGS = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// A drive path ("C:\...") or a share path ("\\server\share\..."), with a file name after its last
// backslash.
BOOL IsFullLibraryPath(const CString& csPath, int nSlash)
{
    if (nSlash < 0 || nSlash + 1 >= csPath.GetLength())
        return FALSE;
    if (isalpha(static_cast<unsigned char>(csPath[0])) && csPath[1] == ':' && csPath[2] == '\\')
        return TRUE;
    return csPath.Left(2) == "\\\\" && csPath.GetLength() > 2 && csPath[2] != '\\' && csPath[2] != '?' &&
           csPath[2] != '.';
}

} // namespace

HMODULE LoadAdminOnlyLibrary(LPCSTR pszPath)
{
    LOG_SCOPE("LoadAdminOnlyLibrary : %s", pszPath != NULL ? pszPath : "");
    const CString csPath(pszPath != NULL ? pszPath : "");
    const int nSlash = csPath.ReverseFind('\\');
    if (!IsFullLibraryPath(csPath, nSlash)) {
        _log.Failure("%s is no full path: not loaded", csPath.GetString());
        SetLastError(ERROR_BAD_PATHNAME);
        return NULL;
    }
    // "C:\" keeps its backslash: the walk holds the drive's root.
    const CString csFolder = csPath.Left(nSlash > 2 ? nSlash : nSlash + 1);
    const CString csName = csPath.Mid(nSlash + 1);
    CHeldPath held;
    if (!held.Hold(csFolder, HELD_PATH_MUST_EXIST)) {
        const DWORD dwError = held.GetError();
        _log.Failure("the way to %s cannot be held at %s (error %lu): not loaded", csPath.GetString(),
                     held.GetRefusedLevel().GetString(), dwError);
        SetLastError(dwError);
        return NULL;
    }
    CKernelHandle hFile(held.OpenInside(csName, LIBRARY_HOLD_ACCESS, LIBRARY_HOLD_SHARE, OPEN_EXISTING));
    if (!hFile.IsValid()) {
        const DWORD dwError = GetLastError();
        _log.Failure("%s cannot be held as itself (error %lu): not loaded", csPath.GetString(), dwError);
        SetLastError(dwError);
        return NULL;
    }
    if (!IsInsideAdminOnlyTree(csPath)) {
        _log.Failure("%s lies outside an administrators-only tree: not loaded", csPath.GetString());
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    // Checked through the held file: nobody can change it between the check and the load.
    if (!IsLibraryVouchedFor(hFile.Get(), csPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    HMODULE hLibrary = LoadLibraryExA(csPath, NULL, LIBRARY_LOAD_FLAGS);
    const DWORD dwError = GetLastError();
    if (hLibrary == NULL)
        _log.Failure("LoadLibraryEx(%s) : GetLastError() = %lu", csPath.GetString(), dwError);
    _log.Exit("LoadAdminOnlyLibrary : %s loaded = %d", csPath.GetString(), hLibrary != NULL);
    SetLastError(dwError);
    return hLibrary;
}
