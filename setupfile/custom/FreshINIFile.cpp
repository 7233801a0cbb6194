// Writing the engine's temporary INF-syntax files fresh, with the administrators-only access list.
#include "setupfile/custom/FreshINIFile.h"

#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"

BOOL WriteFreshAdminOnlyFile(LPCSTR pszPath, const CString& csText)
{
    LOG_SCOPE("WriteFreshAdminOnlyFile : pszPath = %s", pszPath);
    if (!HeldDeleteFile(pszPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
        _log.Detail("DeleteFileA failed, error = %lu", GetLastError());
    CAdminOnlySecurity security;
    SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), security.Get(), FALSE};
    HANDLE hFile = security.Get() == NULL ? INVALID_HANDLE_VALUE
                                          : CreateFileA(pszPath, GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                                        FILE_ATTRIBUTE_NORMAL, NULL);
    BOOL bRetVal = FALSE;
    if (hFile == INVALID_HANDLE_VALUE) {
        _log.Failure("Refused to write %s: it cannot be created fresh, error = %lu", pszPath, GetLastError());
    } else {
        DWORD dwWritten = 0;
        bRetVal = WriteFile(hFile, csText.GetString(), (DWORD)csText.GetLength(), &dwWritten, NULL) &&
                  dwWritten == (DWORD)csText.GetLength();
        CloseHandle(hFile);
        if (!bRetVal)
            _log.Failure("Writing %s failed", pszPath);
    }
    _log.Exit("WriteFreshAdminOnlyFile : bRetVal = %d", bRetVal);
    return bRetVal;
}
