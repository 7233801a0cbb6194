// A published driver package deleted by pnputil.exe, and the check that it went.
#include "uninstall/run/PnPUtilRemoval.h"

#include "device/difx/DriverStoreSearch.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/system/SystemTools.h"

namespace {

// SpawnApp waits twice its time-out argument.
constexpr DWORD PNPUTIL_TIME_OUT_MS = 240000;

BOOL ExistsNatively(const CString& csPath)
{
    CRedirectionOff redirectionOff;
    return GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES;
}

BOOL IsPackageGone(const CString& csOemInf, const CString& csStoreCopy)
{
    return !ExistsNatively(csOemInf) && (csStoreCopy.IsEmpty() || !ExistsNatively(csStoreCopy));
}

} // namespace

CString FindStoreCopyOfOemInf(const CString& csOemInf)
{
    LOG_SCOPE("FindStoreCopyOfOemInf : %s", csOemInf.GetString());
    CString csStore;
    CString csStoreCopy;
    if (FindDriverStoreFolder(csStore) && FindStoreInfByContent(csStore.GetString(), csOemInf.GetString(), csStoreCopy))
        _log.Line("the store copy : %s", csStoreCopy.GetString());
    else
        csStoreCopy.Empty();
    return csStoreCopy;
}

BOOL RemovePackageByPnPUtil(const CString& csOemInf, const CString& csStoreCopy, LPCSTR pszArguments, BOOL* pbReboot)
{
    LOG_SCOPE("RemovePackageByPnPUtil : %s", csOemInf.GetString());
    const BOOL bGoneBefore = IsPackageGone(csOemInf, csStoreCopy);
    CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
    csName.Trim();
    CString csTool;
    if (!GetSystemToolPath("pnputil.exe", csTool)) {
        _log.Failure("FAILED: the system folder could not be read, pnputil.exe not run");
        return FALSE;
    }
    const DWORD dwSpawn = CFileUtils().SpawnApp(csTool.GetString(), (CString(pszArguments) + csName).GetString(), TRUE,
                                                FALSE, PNPUTIL_TIME_OUT_MS / 2, SW_HIDE, 0);
    if (!(dwSpawn & SPAWNAPP_STARTED)) {
        _log.Failure("FAILED: pnputil.exe was not started");
        return FALSE;
    }
    _log.Line("SpawnApp = 1");
    const DWORD dwExit = dwSpawn & ~SPAWNAPP_STARTED;
    const BOOL bAnswered = dwExit == PNPUTIL_REMOVED || dwExit == PNPUTIL_REMOVED_REBOOT;
    if (!bAnswered && !bGoneBefore) {
        _log.Failure("FAILED: pnputil.exe ended with %lu", dwExit);
        return FALSE;
    }
    if (!IsPackageGone(csOemInf, csStoreCopy)) {
        _log.Failure("FAILED: pnputil.exe answered %lu but the package is still there", dwExit);
        return FALSE;
    }
    if (dwExit == PNPUTIL_REMOVED_REBOOT && pbReboot != NULL)
        *pbReboot = TRUE;
    _log.Exit("RemovePackageByPnPUtil : bRetVal = 1 (pnputil.exe answered %lu)", dwExit);
    return TRUE;
}
