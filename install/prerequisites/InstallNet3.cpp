// The .NET Framework requirement: detection in the framework's keys and the package's installer.
#include "install/prerequisites/CInstallNet3.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "install/prerequisites/PrerequisitePackage.h"

#include <cctype>

namespace {

// The sub-keys a version's install state may lie in when the version's own key lacks it.
const struct {
    // Appended to the version's own key: for "V4", "Full" leads to the key ending in "V4\Full".
    const char* pszSubKey;
    // The DWORD that must be 1 in that sub-key. Its name differs between sub-keys, so each pair
    // has to stay together.
    const char* pszValue;
} kInstallStateKeys[] = {{"Setup", "InstallSuccess"}, {"Client", "Install"}, {"Full", "Install"}};

// The version text without its "v", upper case and trimmed ("v3.5" gives "3.5").
CString CleanVersionText(const CString& csText)
{
    // Upper case comes first because Remove is case-sensitive: one call then takes out "v" and "V"
    // alike.
    CString csClean(csText);
    csClean.MakeUpper();
    csClean.Remove('V');
    csClean.Trim();
    return csClean;
}

} // namespace

void CInstallNet3::EncodeVersion(const CString& csDotNetVersion, DOTNET_VERSION& version)
{
    // The added dot ends the last part like the others. "v3.5" becomes "3.5." and gives 3, 5, 0,
    // 0: once the text is used up, p rests on the terminating null and the remaining parts read as
    // 0.
    const CString csText = CleanVersionText(csDotNetVersion) + ".";
    const char* p = csText.GetString();
    for (int i = 0; i < DOTNET_VERSION_PARTS; ++i) {
        DWORD dwPart = 0;
        while (*p == ' ')
            ++p;
        // Digits up to the first other character, as far as the part's bound.
        for (; isdigit(static_cast<unsigned char>(*p)); ++p)
            dwPart = dwPart > DOTNET_VERSION_PART_MAX[i] ? dwPart : dwPart * 10 + static_cast<DWORD>(*p - '0');
        // The loop above stops adding digits once a part has passed its bound, so no run of digits
        // overflows the DWORD. As a first part, "123456" grows to 12345, stays there and is stored
        // as 9999.
        version.dwVersionInfo[i] = dwPart > DOTNET_VERSION_PART_MAX[i] ? DOTNET_VERSION_PART_MAX[i] : dwPart;
        // Anything between the digits and the next dot is skipped, so a suffix on one part does
        // not shift the parts after it.
        const char* pDot = strchr(p, '.');
        p = pDot != NULL ? pDot + 1 : p + strlen(p);
    }
}

ULONGLONG CInstallNet3::DecodeVersion(const DOTNET_VERSION& version)
{
    // "3.5" gives 3 * 10^13 + 5 * 10^9 = 30005000000000. The last two parts together reach at most
    // 99999 * 10^4 + 9999 = 999999999, just under the weight of the second part, so numbers order
    // as versions do. The ULL factors make the products 64-bit; as DWORDs they would wrap.
    return version.dwVersionInfo[0] * 10000000000000ULL + version.dwVersionInfo[1] * 1000000000ULL +
           version.dwVersionInfo[2] * 10000ULL + version.dwVersionInfo[3];
}

int CInstallNet3::CompareVersion(const DOTNET_VERSION& first, const DOTNET_VERSION& second)
{
    const ULONGLONG ullFirst = DecodeVersion(first);
    const ULONGLONG ullSecond = DecodeVersion(second);
    // Compared, not subtracted: an unsigned 64-bit difference would lose its sign and size in the
    // int.
    return ullFirst < ullSecond ? -1 : (ullFirst > ullSecond ? 1 : 0);
}

BOOL CInstallNet3::IsNetVersionInstalled(const CString& csDotNetRegKey, const CString& csDotNetRegSubKey,
                                         const CString& csDotNetRegValue, DOTNET_VERSION& version,
                                         DWORD& dwServicePack, BOOL bJoin, REGSAM samView)
{
    const CString csKey = bJoin ? csDotNetRegKey + "\\" + csDotNetRegSubKey : csDotNetRegKey;
    CRegistryKey key(HKEY_LOCAL_MACHINE, samView);
    DWORD dwInstalled = 0;
    // The output parameters are written only here, once the value is 1, so after FALSE the
    // caller's version and service pack are unchanged.
    if (key.ReadDword(csKey, csDotNetRegValue, dwInstalled) && dwInstalled == 1) {
        EncodeVersion(csDotNetRegSubKey, version);
        dwServicePack = 0;
        // The result is not tested because a key without "SP" still counts as installed.
        key.ReadDword(csKey, "SP", dwServicePack);
        return TRUE;
    }
    if (!bJoin)
        return FALSE;
    for (const auto& state : kInstallStateKeys) {
        // Passing FALSE for bJoin ends the recursion after one level. csDotNetRegSubKey still
        // names the version, so for "V4\Full" the version is taken from "V4" and not from "Full".
        if (IsNetVersionInstalled(csKey + "\\" + state.pszSubKey, csDotNetRegSubKey, state.pszValue, version,
                                  dwServicePack, FALSE, samView))
            return TRUE;
    }
    return FALSE;
}

// Raises highest and dwHighestSP but does not lower them, so the caller can pass the same pair
// through both registry views and end up with the best of the two.
void CInstallNet3::CheckNdpKey(REGSAM samView, const VERIFY_DOTNET_DATA* pRequirement, const CString& csRequiredSubKey,
                               DOTNET_VERSION& highest, DWORD& dwHighestSP)
{
    CStringList cslSubKeys;
    // With bOrNewer equal to 1, each sub-key is a candidate and an installed 4 can meet a required
    // 3.5. Otherwise the required version's key is the only one looked at.
    if (pRequirement->bOrNewer == 1)
        CRegistryKey(HKEY_LOCAL_MACHINE, samView).GetSubKeyList(DOTNET_NDP_KEY, cslSubKeys);
    else
        cslSubKeys.AddTail(csRequiredSubKey);
    for (POSITION pos = cslSubKeys.GetHeadPosition(); pos != NULL;) {
        CString csSubKey = cslSubKeys.GetNext(pos);
        csSubKey.MakeUpper();
        DOTNET_VERSION version;
        DWORD dwServicePack = 0;
        if (!IsNetVersionInstalled(DOTNET_NDP_KEY, csSubKey, "Install", version, dwServicePack, TRUE, samView))
            continue;
        const int nCompare = CompareVersion(version, highest);
        // The service pack decides only between equal versions: 3.5 with SP 1 replaces 3.5 with SP
        // 0, while 4 with SP 0 replaces both.
        if (nCompare > 0 || (nCompare == 0 && dwServicePack > dwHighestSP)) {
            highest = version;
            dwHighestSP = dwServicePack;
        }
    }
}

BOOL CInstallNet3::IsDotNetAlreadyInstalled(const VERIFY_DOTNET_DATA* pRequirement)
{
    LOG_SCOPE("CInstallNet3 :: IsDotNetAlreadyInstalled");
    if (pRequirement == NULL)
        return FALSE;
    DOTNET_VERSION required;
    EncodeVersion(pRequirement->csVersion, required);
    // Rebuilds the key name from either spelling: "3.5" and "v3.5" both give "V3.5".
    const CString csRequiredSubKey = "V" + CleanVersionText(pRequirement->csVersion);
    DOTNET_VERSION highest;
    DWORD dwHighestSP = 0;
    // The native view, and on 64-bit Windows the 32-bit one as well.
    CheckNdpKey(GetSystemKeyView(), pRequirement, csRequiredSubKey, highest, dwHighestSP);
    if (IsPrerequisiteOS64Bit())
        CheckNdpKey(Get32BitKeyView(), pRequirement, csRequiredSubKey, highest, dwHighestSP);
    _log.Detail("sHighestDotNetVersion = %I64u, dwHighestDotNetVersionSP = %lu", DecodeVersion(highest), dwHighestSP);
    const int nCompare = CompareVersion(highest, required);
    const BOOL bRetVal = nCompare > 0 || (nCompare == 0 && dwHighestSP >= pRequirement->nServicePack &&
                                          DecodeVersion(highest) != 0);
    _log.Exit("CInstallNet3 :: IsDotNetAlreadyInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstallNet3::IsNet3InstallFileExist()
{
    LOG_SCOPE("CInstallNet3 :: IsNet3InstallFileExist");
    FILE_CFG_PARMS& names = m_pSetupParms->FileCfgParms;
    CFileUtils files;
    CString csTestFile = PackagePathInSetupFolder(m_pSetupParms, names.csNet3InstallFileName);
    _log.Detail("csTestFile = %s", csTestFile.GetString());
    if (csTestFile.IsEmpty() || !files.IsFileExist(csTestFile)) {
        const BOOL b64 = IsPrerequisiteOS64Bit();
        csTestFile = PackagePathInSetupFolder(m_pSetupParms,
                                              b64 ? names.csNet3Install64FileName : names.csNet3Install32FileName);
        _log.Detail(b64 ? "csTestFile64 = %s" : "csTestFile32 = %s", csTestFile.GetString());
    }
    // The full path replaces the configured name, even when no file was found; InstallNet3 takes
    // the installer's path from this field.
    names.csNet3InstallFileName = csTestFile;
    const BOOL bRetVal = !csTestFile.IsEmpty() && files.IsFileExist(csTestFile);
    _log.Exit("CInstallNet3 :: IsNet3InstallFileExist : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CInstallNet3::InstallNet3()
{
    LOG_SCOPE("CInstallNet3 :: InstallNet3");
    BOOL bRetVal = FALSE;
    // Detection runs whatever bVerify says; that flag only matters further down, when no installer
    // ran.
    if (IsDotNetAlreadyInstalled(&m_pSetupParms->VerifyDotNetData)) {
        bRetVal = TRUE;
    } else if (IsNet3InstallFileExist()) {
        const CString csInstaller = m_pSetupParms->FileCfgParms.csNet3InstallFileName;
        // Waited for under the launcher's own cap.
        const DWORD dwResult = CFileUtils().SpawnApp(csInstaller, DOTNET_INSTALLER_ARGUMENTS, TRUE, FALSE, 0,
                                                     SW_SHOWNORMAL, 0);
        if (dwResult & SPAWNAPP_STARTED) {
            // Once the installer has started, detection alone decides: a version still missing
            // gives FALSE even when bVerify is not 1.
            bRetVal = IsDotNetAlreadyInstalled(&m_pSetupParms->VerifyDotNetData);
        } else {
            // Not started is not installed: a verified requirement stays unmet.
            ReportPrerequisiteFailure(m_pSetupParms, "The .NET installer could not be started: " + csInstaller, FALSE);
            bRetVal = m_pSetupParms->VerifyDotNetData.bVerify != 1;
        }
    } else {
        // Without a package, a requirement that is not verified lets the install go on; one with
        // bVerify equal to 1 stops it and is logged.
        bRetVal = m_pSetupParms->VerifyDotNetData.bVerify != 1;
        if (!bRetVal)
            ReportPrerequisiteFailure(m_pSetupParms, "The .NET package is missing and the requirement is verified",
                                      FALSE);
    }
    _log.Exit("CInstallNet3 :: InstallNet3 : bRetVal = %d", bRetVal);
    return bRetVal;
}
