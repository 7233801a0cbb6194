// CInstallNet3: the .NET Framework version an application install needs, found in the keys the
// framework's installers publish (HKLM "SOFTWARE\Microsoft\NET Framework Setup\NDP", both
// registry views on 64-bit Windows) and, when missing, installed from the package's own installer.
#pragma once

#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

#define DOTNET_NDP_KEY "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP"
#define DOTNET_INSTALLER_ARGUMENTS "/qb /norestart"

// A version "a.b.c.d" and its parts' upper bounds, so that the number a*10^13 + b*10^9 + c*10^4 + d
// keeps every part apart (a larger part counts as its bound).
constexpr int DOTNET_VERSION_PARTS = 4;
constexpr DWORD DOTNET_VERSION_PART_MAX[DOTNET_VERSION_PARTS] = {9999, 9999, 99999, 9999};
struct DOTNET_VERSION {
    DWORD dwVersionInfo[DOTNET_VERSION_PARTS] = {};
};

class CInstallNet3 {
public:
    explicit CInstallNet3(SETUP_PARMS* pSetupParms) : m_pSetupParms(pSetupParms) {}

    // TRUE when the required version is there, or was installed now; FALSE when it is still
    // missing (also when the package's installer could not be started), or when no package is
    // there and the requirement is verified.
    BOOL InstallNet3();
    BOOL IsDotNetAlreadyInstalled(const VERIFY_DOTNET_DATA* pRequirement);
    // Installed when the DWORD value is 1 in the key (joined with the sub-key when bJoin), else
    // (with bJoin) in its "Setup", "Client" or "Full" sub-key; the version comes from the sub-key's
    // name and the service pack from "SP". samView chooses the registry view.
    BOOL IsNetVersionInstalled(const CString& csDotNetRegKey, const CString& csDotNetRegSubKey,
                               const CString& csDotNetRegValue, DOTNET_VERSION& version, DWORD& dwServicePack,
                               BOOL bJoin, REGSAM samView);
    // The package file (setup folder + "NET3FileName", else the 64- or 32-bit name) into the run
    // parameters' name; TRUE when it exists.
    BOOL IsNet3InstallFileExist();

    static void EncodeVersion(const CString& csDotNetVersion, DOTNET_VERSION& version);
    static ULONGLONG DecodeVersion(const DOTNET_VERSION& version);
    static int CompareVersion(const DOTNET_VERSION& first, const DOTNET_VERSION& second);

private:
    void CheckNdpKey(REGSAM samView, const VERIFY_DOTNET_DATA* pRequirement, const CString& csRequiredSubKey,
                     DOTNET_VERSION& highest, DWORD& dwHighestSP);

    SETUP_PARMS* m_pSetupParms;
};
