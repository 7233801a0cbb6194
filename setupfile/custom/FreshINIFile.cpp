// Writing a file at a place a caller relies on fresh, with the administrators-only access list,
// through the held walk.
#include "setupfile/custom/FreshINIFile.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"

BOOL WriteFreshAdminOnlyFile(LPCSTR pszPath, const CString& csText)
{
    LOG_SCOPE("WriteFreshAdminOnlyFile : pszPath = %s", pszPath);
    // A name that cannot be taken away as itself (a link, a folder, a file held open) stops the
    // step: writing beside it or through it would hand the caller what its owner chose.
    if (!HeldDeleteFile(pszPath) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        _log.Failure("Refused to write %s: what is there cannot be removed as itself, error = %lu", pszPath,
                     GetLastError());
        _log.Exit("WriteFreshAdminOnlyFile : bRetVal = 0");
        return FALSE;
    }
    CAdminOnlySecurity security;
    CKernelHandle hFile(security.Get() == NULL ? INVALID_HANDLE_VALUE
                                               : HeldCreateFile(pszPath, GENERIC_WRITE | WRITE_DAC, 0, CREATE_NEW));
    BOOL bRetVal = FALSE;
    if (!hFile.IsValid()) {
        _log.Failure("Refused to write %s: it cannot be created fresh, error = %lu", pszPath, GetLastError());
    } else if (!SetKernelObjectSecurity(hFile.Get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                        security.Get())) {
        _log.Failure("The access list of %s cannot be set, error = %lu", pszPath, GetLastError());
    } else {
        DWORD dwWritten = 0;
        bRetVal = WriteFile(hFile.Get(), csText.GetString(), (DWORD)csText.GetLength(), &dwWritten, NULL) &&
                  dwWritten == (DWORD)csText.GetLength();
        if (!bRetVal)
            _log.Failure("Writing %s failed", pszPath);
    }
    _log.Exit("WriteFreshAdminOnlyFile : bRetVal = %d", bRetVal);
    return bRetVal;
}
