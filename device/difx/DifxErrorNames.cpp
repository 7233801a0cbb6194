// Names of the driver-install framework's result codes, and the check of a configured library name.
#include "device/difx/DifxApi.h"

namespace {

struct DIFX_CODE_NAME {
    DWORD dwCode;
    const char* pszName;
};

// Searched from the top by plain comparison, so the order of entries is free as long as no code
// appears twice.
const DIFX_CODE_NAME kNames[] = {
    {0, "ERROR_SUCCESS"},
    {1, "ERROR_INVALID_FUNCTION"},
    {2, "ERROR_FILE_NOT_FOUND"},
    {5, "ERROR_ACCESS_DENIED"},
    {10, "ERROR_BAD_ENVIRONMENT"},
    {14, "ERROR_OUTOFMEMORY"},
    {32, "ERROR_SHARING_VIOLATION"},
    {82, "ERROR_CANNOT_MAKE"},
    {87, "ERROR_INVALID_PARAMETER"},
    {123, "ERROR_INVALID_NAME"},
    {183, "ERROR_ALREADY_EXISTS"},
    {206, "ERROR_FILENAME_EXCED_RANGE"},
    {259, "ERROR_NO_MORE_ITEMS"},
    {1603, "ERROR_INSTALL_FAILURE"},
    {1630, "ERROR_UNSUPPORTED_TYPE"},
    {1920, "ERROR_CANT_ACCESS_FILE"},
    {0x80092003, "CRYPT_E_FILE_ERROR"},
    {0x800B0100, "TRUST_E_NOSIGNATURE"},
    {0x800B0101, "CERT_E_EXPIRED"},
    {0x800B0110, "CERT_E_WRONG_USAGE"},
    {0xE000020B, "ERROR_NO_SUCH_DEVINST"},
    {0xE0000235, "ERROR_IN_WOW64"},
    {0xE0000244, "ERROR_SIGNATURE_OSATTRIBUTE_MISMATCH"},
    {0xE0000301, "ERROR_NO_DEVICE_ID"},
    {0xE0000303, "ERROR_MISSING_FILE"},
    {0xE0000304, "ERROR_INVALID_CATALOG_DATA"},
};

} // namespace

// Replaces whatever csName held, also for an unlisted code, so the caller can log it without
// checking.
void DIFxErrorCodeToString(DWORD dwCode, CString& csName)
{
    for (const DIFX_CODE_NAME& entry : kNames)
        if (entry.dwCode == dwCode) {
            csName = entry.pszName;
            return;
        }
    csName = "UNKNOWN ERROR";
}

BOOL IsBareDifxFileName(LPCSTR pszName)
{
    // NULL and empty are tested first, so lstrlenA sees only a real string. The length limit
    // leaves room for the terminator in a MAX_PATH buffer.
    if (pszName == NULL || *pszName == '\0' || lstrlenA(pszName) >= MAX_PATH)
        return FALSE;
    // "oem12.inf" passes; "C:x.dll" fails on the colon. Two dots in a row are refused anywhere, so
    // "a..dll" fails too.
    return strpbrk(pszName, "\\/:") == NULL && strstr(pszName, "..") == NULL;
}
