// CINICustomFile: the custom preprocessing of a setup INI file and its bit-mapped registry lines. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include <windows.h>
#include <setupapi.h>

class CINICustomFile {
public:
    // ---- Borrowed: members built elsewhere, declared here until they land ----
    BOOL SetupInstallINIFile(LPSTR pszINIFileName, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                             BOOL* pbBitMapped, LPCSTR pszInstallSection);
    BOOL ApplyBitMappedRegLines(LPCSTR pszINIFileName, LPCSTR pszInstallSection, HKEY hDriverKey);
    // ---- end of borrowed members ----
};
