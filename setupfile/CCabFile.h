// CCabFile: the cabinet files that setup INI files name. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include <windows.h>

class CCabFile {
public:
    // ---- Borrowed: members built elsewhere, declared here until they land ----
    // Appends the files extracted since the last call to the uninstall INI file (UTF-16).
    void SetupUninstallIniDefinedCabs(LPCSTR pszUninstallINIFile);
    // Deletes the files the uninstall INI file's record lists; TRUE when one needs a restart.
    BOOL UninstallIniDefinedCabs(LPCSTR pszINIFileName);
};
