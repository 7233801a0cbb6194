// CInstallPath: the install engine's resolution of the locations a package installs from, for the
// running Windows version and bitness, and the temporary copy of the package that pre-install and
// continuation runs work from. Its own parameters pointer is the one CInstall hands it.
//
// Its members live in paths/InstallPath.cpp (the locations) and paths/TempInstallPath.cpp (the package
// copies and "PreInstallPath").
#pragma once

#include "foundation/files/HeldPath.h"
#include "foundation/files/TempInstallCopy.h"
#include "foundation/setup/InstallPathData.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CStringList.h"
#include "setupfile/cabinets/CCabFile.h"

// Where a package keeps its 64-bit set-up when not beside the 32-bit one.
#define X64_SETUP_FOLDER "x64\\"
// The name the 64-bit set-up gets in its copy of the package.
#define SETUP64_COPY_NAME "Setup64.exe"
// dwSetupConfig: the install location came from the package's own OS data.
constexpr ULONGLONG INSTALL_PATH_FROM_OS_DATA = SETUP_CONFIG_BIT(30);

class CInstallPath : public CCabFile {
public:
    CInstallPath() = default;

    // Appends the run's install locations to the list; the list's count afterwards.
    int GetInstallPaths(SETUP_PARMS* pSetupParms, INSTALL_PATH_LIST* pkslInstallPaths);
    // Appends the OS install location(s) under the root (no trailing backslash): the setup INI
    // files' [INSTALL_PATH], else the first OS-named sub-folder of the running Windows; FALSE when
    // none.
    BOOL GetOSFolderInstall(SETUP_PARMS* pSetupParms, CString csRootPath, INSTALL_PATH_LIST* pkslInstallPaths);
    // The folder of the first OS install location under the root.
    BOOL GetOSInstallPath(SETUP_PARMS* pSetupParms, CString csRootPath, CString& csPath);
    // A 32-bit program on 64-bit Windows: the package copied as this run's package copy
    // (SetupTempInstallPath), with the package's 64-bit set-up as "Setup64.exe" in it. A set-up
    // file that is no 64-bit program is refused before anything is copied: FALSE, *pbRefused (when
    // given) TRUE and the run's result a failure.
    BOOL GetSetup64InstallFromSetup32(SETUP_PARMS* pSetupParms, CString& csRootPath, _INSTALL_PATH_DATA* pInstallPath,
                                      BOOL* pbRefused = nullptr);
    // The install path of the first present device that the setup INI files' [DEVICE<n>] define.
    BOOL GetDeviceSpecificInstallPath(SETUP_PARMS* pSetupParms, CString csRootPath, INSTALL_PATH_LIST* pkslInstallPaths);
    // Every root not yet listed, then its sub-folders at every depth (upper case, each ending with
    // a backslash, reparse points passed over), depth first in enumeration order.
    void GetPossibleInstallPaths(const CStringList& cslRoots, CStringList* pcslPossibleInstallPaths);
    void CheckForSubFolders(CString csLocalPath, CStringList* pcslFolders);
    // The folders, in order, that hold an INF file directly.
    void ValidateInstallPaths(const CStringList& cslPossible, CStringList* pcslVerifiedInstallPaths);

    // Copies the package (the folder given, else the program's) into a new temporary copy with the
    // application folders its InstallApp lines reach above it; on success m_csTempInstallPath (and
    // the buffer of MAX_PATH characters, when given) names the package copy's folder, and
    // "PreInstallPath" names it instead of the previous copy, which is removed.
    BOOL SetupTempInstallPath(LPCSTR pszSourceFolder, LPSTR pszTempInstallPath);
    // The package copy of this engine object, made on the first call; empty when it failed.
    void GetTempInstallPath(CString& csTempInstallPath);

    CString m_csTempInstallPath;
    SETUP_PARMS* m_pSetupParms = nullptr;
    // The restore's folder, held while the engine installs from it.
    CHeldPath m_heldRestoreFolder;

private:
    // Removes the copy that "PreInstallPath" names when it is one of ours, then names the new one.
    void ReplacePreInstallPath(const CString& csNewCopyRoot, const CString& csNewPath);
    // Writes "PreInstallPath" under the saved-info key.
    void WritePreInstallPath(const CString& csPath);
};
