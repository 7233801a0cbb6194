// The names of the driver-install framework's result codes, and which configured library names
// count as bare file names.
#include "device/difx/DifxApi.h"

#include <gtest/gtest.h>

namespace {

// The unknown rows sit in gaps between known codes, 3 between 2 and 5 and 0xE0000302 between its
// two neighbours, so a lookup by range would fail here. Names are compared letter for letter,
// including the Windows headers' own spelling "EXCED".
TEST(DIFxErrorNames, EveryCodeAndUnknownOnes)
{
    struct Row {
        DWORD dwCode;
        const char* pszName;
    } rows[] = {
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
        {3, "UNKNOWN ERROR"},
        {0xE0000302, "UNKNOWN ERROR"},
        {0xFFFFFFFF, "UNKNOWN ERROR"},
    };
    for (const Row& row : rows) {
        // Starting from a non-empty string shows that the name replaces the old content, for
        // unknown codes too.
        CString csName = "left over";
        DIFxErrorCodeToString(row.dwCode, csName);
        EXPECT_STREQ(csName, row.pszName) << "code 0x" << std::hex << row.dwCode;
    }
}

// Backslash, slash and colon each rule a name out. "C:DIFAPI32.DLL" has no separator and ".." has
// neither separator nor colon, so each needs a check of its own.
TEST(DIFxLibraryName, OnlyBareFileNamesCount)
{
    struct Row {
        const char* pszName;
        BOOL bBare;
    } rows[] = {
        {"DIFAPI32.DLL", TRUE},
        {"difx helper.dll", TRUE},
        {"", FALSE},
        {nullptr, FALSE},
        {"..\\DIFAPI32.DLL", FALSE},
        {"sub\\DIFAPI32.DLL", FALSE},
        {"sub/DIFAPI32.DLL", FALSE},
        {"C:DIFAPI32.DLL", FALSE},
        {"C:\\Windows\\DIFAPI32.DLL", FALSE},
        {"\\\\server\\share\\DIFAPI32.DLL", FALSE},
        {"..", FALSE},
    };
    // The message swaps in "(null)" because a null char pointer must not be streamed.
    for (const Row& row : rows)
        EXPECT_EQ(IsBareDifxFileName(row.pszName), row.bBare) << (row.pszName ? row.pszName : "(null)");
    // 300 letters without any separator: the name is bare but longer than MAX_PATH (260), so its
    // length alone rules it out.
    EXPECT_FALSE(IsBareDifxFileName(std::string(300, 'a').c_str()));
}

} // namespace
