// The DLL registration directive: the system's INF installer registers (or unregisters) the DLLs
// of the install section's "RegisterDLLs" ("UnregisterDlls") sections; a DLL whose registration
// left no trace (or whose trace is still there) goes once more through the system's regsvr32.exe.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemTools.h"

// Lets the system's INF installer handle the whole install section, then checks each listed DLL by
// its AppID value in the registry and starts regsvr32.exe for those whose state is not the wanted
// one. The named sections are collected first, because they decide whether the installer runs at
// all and are walked again afterwards for the check. The return value is 0 on every path, so it
// tells a caller nothing about the outcome.
DWORD KINIFile::InstallINFRegisterDLLsSection(LPCSTR pszInstallSection, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::InstallINFRegisterDLLsSection : pszInstallSection = %s, dwFlags = %lu", pszInstallSection,
              dwFlags);
    // Registering wins when both flags are set; unregistering happens only when its flag stands
    // alone.
    const BOOL bRegister = (dwFlags & REGISTER_DLLS_REGISTER) != 0;
    if (!bRegister && (dwFlags & REGISTER_DLLS_UNREGISTER) == 0) {
        _log.Failure("neither register nor unregister asked, nothing done");
        return 0;
    }
    LPCSTR pszKey = bRegister ? DIRECTIVE_KEY_REGISTER_DLLS : DIRECTIVE_KEY_UNREGISTER_DLLS;
    CStringList cslSections(10);
    ForEachDirectiveSection(pszInstallSection, pszKey, DIRECTIVE_FALLBACK_NONE,
                            [&](LPCSTR pszSection) { cslSections.AddTail(CString(pszSection)); });
    if (cslSections.IsEmpty()) {
        _log.Exit("KINIFile::InstallINFRegisterDLLsSection : no %s line", pszKey);
        return 0;
    }
    if (!CInf::InstallINFRegisterDLLsSection(pszInstallSection)) {
        _log.Failure("the system's INF installer did not run the section, no DLL checked");
        return 0;
    }
    CString csTool;
    if (!GetOwnBitnessSystemToolPath(REGISTER_DLLS_TOOL, csTool)) {
        _log.Failure("the system folder cannot be read, %s not started", REGISTER_DLLS_TOOL);
        return 0;
    }
    CFileUtils fileUtils;
    // The registry view follows the running program, as does the bitness of the regsvr32.exe
    // chosen above, so the check and the second try concern the same side of the registry.
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
    for (POSITION pos = cslSections.GetHeadPosition(); pos != NULL;) {
        const CString& csSection = cslSections.GetNext(pos);
        _log.Line("szSection = %s", csSection.GetString());
        ForEachLine(csSection.GetString(), [&](INFCONTEXT& line) {
            char szDirID[INF_FIELD_SIZE] = "";
            char szSubFolder[INF_FIELD_SIZE] = "";
            char szDll[INF_FIELD_SIZE] = "";
            // Field 3 is the DLL's file name. A line without it ends this section, but the
            // sections after it are still walked.
            if (!ReadField(line, 3, szDll) || szDll[0] == '\0') {
                return true;
            }
            ReadField(line, 1, szDirID);
            ReadField(line, 2, szSubFolder);
            CString csRegKey = CString(REGISTER_DLLS_APPID_KEY) + szDll;
            _log.Line("szRegKey = %s", csRegKey.GetString());
            char szAppID[REGISTER_DLLS_APPID_SIZE];
            DWORD dwSize = sizeof(szAppID);
            const BOOL bTrace = registry.ReadValue(csRegKey.GetString(), REGISTER_DLLS_APPID_VALUE, szAppID, &dwSize) != 0;
            // Both sides are plain 0 or 1. Registering with the trace present (1 and 1) or
            // unregistering with it gone (0 and 0) needs nothing more; a mismatch leads to the
            // second try.
            if (bTrace == bRegister) {
                return false;
            }
            _log.Line("Doing alternate Regsvr32...");
            char szFolder[FILEUTILS_PATH_BUFFER] = "";
            fileUtils.GetPathFromDirID((int)ConvertStrToNum(szDirID), szFolder);
            if (szFolder[0] == '\0') {
                _log.Failure("directory id %s names no folder, %s not registered again", szDirID, szDll);
                return false;
            }
            CString csPath = CString(szFolder) + "\\";
            // The subfolder is optional: "C:\App", "Sub" and "a.dll" give "C:\App\Sub\a.dll", and
            // an empty subfolder adds no second backslash.
            if (szSubFolder[0] != '\0') {
                csPath += CString(szSubFolder) + "\\";
            }
            csPath += szDll;
            CString csQuoted;
            if (!QuotePathArgument(csPath.GetString(), csQuoted)) {
                _log.Failure("the DLL path cannot be quoted, not registered again: %s", csPath.GetString());
                return false;
            }
            // "/s" keeps regsvr32 from showing message boxes and "/u" makes it unregister. The
            // path is quoted so that blanks in it do not split it into several arguments.
            CString csArguments = CString(bRegister ? "/s " : "/s /u ") + csQuoted;
            StartAnApp(csTool.GetString(), csArguments.GetString(), REGISTER_DLLS_LAUNCH_FLAGS, REGISTER_DLLS_TIMEOUT_MS,
                       NULL);
            return false;
        });
    }
    _log.Exit("KINIFile::InstallINFRegisterDLLsSection : dwRetVal = 0");
    return 0;
}
