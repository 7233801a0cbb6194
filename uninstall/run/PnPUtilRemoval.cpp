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

// Redirection is off for the test because a 32-bit process would otherwise be shown SysWOW64 in
// place of System32, where the driver store lies, and a kept store copy would look gone.
BOOL ExistsNatively(const CString& csPath)
{
    CRedirectionOff redirectionOff;
    return GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// The OEM INF is gone, and the store copy with it: when the copy is one of several of one text,
// one of them.
BOOL IsPackageGone(const CString& csOemInf, const CStringList& cslStoreCopies)
{
    if (ExistsNatively(csOemInf))
        return FALSE;
    if (cslStoreCopies.IsEmpty())
        return TRUE;
    // One missing copy is enough. With copies A and B and only B deleted, A still exists, the loop
    // goes on to B and the answer is TRUE; with both present it is FALSE.
    for (POSITION pos = cslStoreCopies.GetHeadPosition(); pos != NULL;)
        if (!ExistsNatively(cslStoreCopies.GetNext(pos)))
            return TRUE;
    return FALSE;
}

} // namespace

void FindStoreCopiesOfOemInf(const CString& csOemInf, CStringList& cslStoreCopies)
{
    LOG_SCOPE("FindStoreCopiesOfOemInf : %s", csOemInf.GetString());
    CString csStore;
    if (!FindDriverStoreFolder(csStore))
        return;
    CString csStoreCopy;
    const CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
    // The store's own record names one copy, so it ends the search; the match by text can yield
    // several and is only the fallback.
    if (FindStoreInfByPublishedName(csStore.GetString(), csName.GetString(), csStoreCopy)) {
        _log.Line("the store copy its published name has : %s", csStoreCopy.GetString());
        cslStoreCopies.AddTail(csStoreCopy);
        return;
    }
    const int nCopies = FindStoreInfsByContent(csStore.GetString(), csOemInf.GetString(), cslStoreCopies);
    _log.Line("%d store copies of the same text, without the store's record of its published name", nCopies);
}

BOOL RemovePackageByPnPUtil(const CString& csOemInf, const CString& csStoreCopy, LPCSTR pszArguments, BOOL* pbReboot)
{
    CStringList cslStoreCopies;
    // An empty path must stay out of the list: no file answers to it, so IsPackageGone would count
    // it as a deleted copy.
    if (!csStoreCopy.IsEmpty())
        cslStoreCopies.AddTail(csStoreCopy);
    return RemovePackageByPnPUtil(csOemInf, cslStoreCopies, pszArguments, pbReboot);
}

BOOL RemovePackageByPnPUtil(const CString& csOemInf, const CStringList& cslStoreCopies, LPCSTR pszArguments,
                            BOOL* pbReboot)
{
    LOG_SCOPE("RemovePackageByPnPUtil : %s", csOemInf.GetString());
    // Must be read before pnputil runs: afterwards nothing tells an earlier removal from this one.
    const BOOL bGoneBefore = IsPackageGone(csOemInf, cslStoreCopies);
    CString csName = csOemInf.Mid(csOemInf.ReverseFind('\\') + 1);
    csName.Trim();
    CString csTool;
    if (!GetSystemToolPath("pnputil.exe", csTool)) {
        _log.Failure("FAILED: the system folder could not be read, pnputil.exe not run");
        return FALSE;
    }
    // The name is appended directly, so pszArguments must bring its own trailing space. The
    // argument is 240000 / 2 = 120000, which SpawnApp doubles to a wait of 240000 ms.
    const DWORD dwSpawn = CFileUtils().SpawnApp(csTool.GetString(), (CString(pszArguments) + csName).GetString(), TRUE,
                                                FALSE, PNPUTIL_TIME_OUT_MS / 2, SW_HIDE, 0);
    if (!(dwSpawn & SPAWNAPP_STARTED)) {
        _log.Failure("FAILED: pnputil.exe was not started");
        return FALSE;
    }
    _log.Line("SpawnApp = 1");
    // The start flag shares the value with the exit code and is masked off before the comparison
    // with 0 and 3010.
    const DWORD dwExit = dwSpawn & ~SPAWNAPP_STARTED;
    const BOOL bAnswered = dwExit == PNPUTIL_REMOVED || dwExit == PNPUTIL_REMOVED_REBOOT;
    // Another exit code is tolerated only when the package was already gone; the check below still
    // has to confirm it.
    if (!bAnswered && !bGoneBefore) {
        _log.Failure("FAILED: pnputil.exe ended with %lu", dwExit);
        return FALSE;
    }
    if (!IsPackageGone(csOemInf, cslStoreCopies)) {
        _log.Failure("FAILED: pnputil.exe answered %lu but the package is still there", dwExit);
        return FALSE;
    }
    // The flag is raised here but not cleared, so one variable can collect the answer over several
    // packages.
    if (dwExit == PNPUTIL_REMOVED_REBOOT && pbReboot != NULL)
        *pbReboot = TRUE;
    _log.Exit("RemovePackageByPnPUtil : bRetVal = 1 (pnputil.exe answered %lu)", dwExit);
    return TRUE;
}
