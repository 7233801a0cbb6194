// The InstallShield workarounds (repair and remove response files, the setup's result) and the
// task-scheduler workaround that the application launcher consults for each line.
#include "setupfile/engine/KINIFile.h"

#include "foundation/log/LogScope.h"

// Not built yet: each answers as "nothing was done": no repair argument, no removal, the install
// status not confirmed, and the workaround result 0 (the line is started as usual).

BOOL KINIFile::ISRepairWA(LPCSTR pszRootPath, LPSTR pszOutText)
{
    LOG_SCOPE("KINIFile::ISRepairWA : pszRootPath = %s", pszRootPath);
    (void)pszOutText;
    _log.Failure("the InstallShield repair workaround is not available: nothing done");
    _log.Exit("KINIFile::ISRepairWA : bRetVal = 0");
    return FALSE;
}

void KINIFile::ISRemoveWA(LPCSTR pszRootPath)
{
    LOG_SCOPE("KINIFile::ISRemoveWA : pszRootPath = %s", pszRootPath);
    _log.Failure("the InstallShield remove workaround is not available: nothing done");
}

BOOL KINIFile::CheckAppInstallStatus(LPCSTR pszRootPath, LPCSTR pszCmdLine)
{
    LOG_SCOPE("KINIFile::CheckAppInstallStatus : pszRootPath = %s, pszCmdLine = %s", pszRootPath, pszCmdLine);
    _log.Failure("the install-status check is not available, status not confirmed: nothing done");
    _log.Exit("KINIFile::CheckAppInstallStatus : bRetVal = 0");
    return FALSE;
}

DWORD KINIFile::CheckForTaskSchedulerDelayWA(LPCSTR pszExeName, LPCSTR pszArgs, DWORD dwFlags, DWORD dwTimeOut,
                                             DWORD dwPrevRetVal)
{
    LOG_SCOPE("KINIFile::CheckForTaskSchedulerDelayWA : pszExeName = %s, pszArgs = %s", pszExeName, pszArgs);
    (void)dwFlags;
    (void)dwTimeOut;
    (void)dwPrevRetVal;
    _log.Failure("the task-scheduler workaround is not available, workaround result 0: nothing done");
    _log.Exit("KINIFile::CheckForTaskSchedulerDelayWA (SCHTASKS) dwRetVal = 0");
    return 0;
}
