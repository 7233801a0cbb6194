// The profile folder of the user who runs the install, kept under the saved-info key so that a
// run as SYSTEM can reach that user's settings.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"

#include <shlobj.h>

// Cuts the application-data folder off the path and keeps the final backslash:
// "C:\Users\me\AppData\Roaming" loses "Roaming", then "AppData", and gives "C:\Users\me\". A path
// that does not end in "Roaming" loses only its last folder. On FALSE csProfile is left untouched.
BOOL UserProfileFromAppDataPath(LPCSTR pszAppDataPath, CString& csProfile)
{
    CString csPath(pszAppDataPath);
    // With a trailing backslash the last component would be empty and "Roaming" would not be
    // recognized.
    if (csPath.Right(1) == "\\")
        csPath = csPath.Left(csPath.GetLength() - 1);
    const int nLast = csPath.ReverseFind('\\');
    if (nLast >= 0 && csPath.Mid(nLast + 1).CompareNoCase("Roaming") == 0)
        csPath = csPath.Left(nLast);
    const int nCut = csPath.ReverseFind('\\');
    if (nCut < 0)
        return FALSE;
    csProfile = csPath.Left(nCut + 1);
    return TRUE;
}

void CInstall::SetUserInfoReg()
{
    LOG_SCOPE("CInstall::SetUserInfoReg");
    // Such a run leaves the value already stored as it is.
    if (m_pSetupParms->dwSetupConfig & FROM_RQI)
        return;
    char szAppData[MAX_PATH] = {};
    // The NULL token asks for the folder of the user this process runs as, so the call must come
    // while that is still the installing user.
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, szAppData))) {
        _log.Failure("Error SHGetFolderPath(CSIDL_APPDATA) : GetLastError() = %lu", GetLastError());
        return;
    }
    CString csUserPath;
    if (!UserProfileFromAppDataPath(szAppData, csUserPath)) {
        _log.Failure("no profile folder in the application-data path %s", szAppData);
        return;
    }
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetParmsHandOverView());
    LPCSTR pszKey = m_pSetupParms->szParmsRegKey;
    registry.CreateKey(pszKey);
    // The size of a REG_SZ value includes the terminating zero, hence the extra one.
    if (!registry.WriteValue(pszKey, USER_NAME_VALUE, csUserPath.GetString(), REG_SZ,
                             static_cast<DWORD>(csUserPath.GetLength() + 1)))
        _log.Failure("FAILED WriteValue: ValueName = %s", USER_NAME_VALUE);
    _log.Detail("csUserPath = %s", csUserPath.GetString());
}
