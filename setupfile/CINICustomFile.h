// CINICustomFile: the custom preprocessing of a setup INI file and its bit-mapped registry lines. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include <windows.h>

class CINICustomFile {
public:
    // ---- Borrowed: members built elsewhere, declared here until they land ----
    // TRUE when the registry line is one that the last preprocessing kept on uninstall.
    BOOL IsDisableOnUninstallRegValue(LPCSTR pszINIData);
};
