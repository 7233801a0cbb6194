// CInstallDirectX: the DirectX version an application install needs. Windows carries DirectX
// itself from Vista on; before that (or for a newer version) the version is read from the key the
// redistributable writes, and the package's redistributable is extracted and run when it is low.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

#define DIRECTX_KEY "SOFTWARE\\Microsoft\\DirectX"
#define DIRECTX_VERSION_VALUE "Version"
constexpr DWORD DIRECTX_VERSION_BUFFER_SIZE = 260;
// IsDirectXAlreadyInstalled's answers.
constexpr int DIRECTX_UNKNOWN = 0;
constexpr int DIRECTX_LOWER = 1;
constexpr int DIRECTX_INSTALLED = 2;
// The versions Windows carries: 10 from Vista, 11 from Windows 7, 12 on Windows 10.
constexpr DWORD DIRECTX_OF_VISTA = 10;
constexpr DWORD DIRECTX_OF_WIN7 = 11;
constexpr DWORD DIRECTX_OF_WIN10 = 12;
// The redistributable extracts quietly into the folder after "/T:"; its own set-up program, run
// from there, installs silently.
#define DIRECTX_EXTRACT_ARGUMENTS "/Q /T:"
#define DIRECTX_SETUP_PROGRAM "DXSETUP.EXE"
#define DIRECTX_SETUP_ARGUMENTS "/silent"
// The extraction folder in the Windows temporary folder: this prefix and random digits.
#define DIRECTX_EXTRACT_FOLDER_PREFIX "DX"
// The extraction folder is removed afterwards, tried this often in these steps; what something the
// set-up left running still holds then is left for removal at the next restart.
constexpr int DIRECTX_FOLDER_REMOVE_TRIES = 10;
constexpr DWORD DIRECTX_FOLDER_REMOVE_STEP_MS = 200;
#define DIRECTX_MISSING_PACKAGE_TEXT \
    "Installation of application is aborted. Please install.DIRECTX %lu or higher prior to installing application."

class CInstallDirectX {
public:
    explicit CInstallDirectX(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms) {}

    // TRUE when no version is required, the required one is there, or was installed now.
    BOOL InstallDirectX();
    // DIRECTX_INSTALLED, DIRECTX_LOWER, or DIRECTX_UNKNOWN when the version cannot be read.
    int IsDirectXAlreadyInstalled();
    // The package file (setup folder + "DirectXFileName", else the 64- or 32-bit name) into the
    // text; TRUE when it exists.
    BOOL IsDirectXInstallFileExist(CString* pcsDirectXInstallFileName);

private:
    BOOL RunPackage(const CString& csPackage);

    SETUP_PARMS* m_pSetupParms;
};

// The major version of a "Version" text: the number between its first and second dot
// ("4.09.00.0904" gives 9); FALSE when the text has fewer than two dots or no number there.
BOOL ParseDirectXMajorVersion(const CString& csVersion, DWORD& dwMajor);
// The version Windows of this platform code carries itself; 0 before Vista.
DWORD GetWindowsDirectXVersion(DWORD dwOSPlatform);
