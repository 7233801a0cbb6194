// CInstallPath: the install engine's resolution of the locations a package installs from, for the
// running Windows version and bitness. Its own parameters pointer is the one CInstall hands it.
#pragma once

#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupParms.h"
#include "setupfile/CCabFile.h"

class CInstallPath : public CCabFile {
public:
    CInstallPath() = default;

    // Appends the run's install locations to the list; the list's count afterwards.
    int GetInstallPaths(SETUP_PARMS* pSetupParms, INSTALL_PATH_LIST* pkslInstallPaths);

    // ---- Borrowed: members built elsewhere, declared here until they land ----
    BOOL SetupTempInstallPath(LPCSTR pszSourceFolder, LPSTR pszTempInstallPath);
    void GetTempInstallPath(CString& csTempInstallPath);

    SETUP_PARMS* m_pSetupParms = nullptr;
};
