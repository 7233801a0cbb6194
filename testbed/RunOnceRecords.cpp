// The program's next-log-on records as tests look for them.
#include "testbed/RunOnceRecords.h"

#include <windows.h>

namespace testbed {

// Walks the values under the YORRO key until one named "EXE_" plus an identifier holds exactly the
// program's text, and returns that identifier, so "EXE_12" gives "12".
std::string FindRunOnceRecord(const std::string& program)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\YORRO", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::string();
    std::string id;
    for (DWORD i = 0; id.empty(); ++i) {
        char szName[256];
        DWORD cchName = sizeof szName;
        char szData[1024] = "";
        // One byte is held back for the terminator written below, as registry strings may be
        // stored without one.
        DWORD cbData = sizeof szData - 1;
        if (RegEnumValueA(hKey, i, szName, &cchName, NULL, NULL, reinterpret_cast<BYTE*>(szData), &cbData) !=
            ERROR_SUCCESS)
            break;
        szData[cbData] = '\0';
        if (std::string(szName).rfind("EXE_", 0) == 0 && program == szData)
            id = std::string(szName).substr(4);
    }
    RegCloseKey(hKey);
    return id;
}

} // namespace testbed
