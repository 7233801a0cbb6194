// Detecting the Windows driver-test environment: a process of the test account beside one of the
// test programs or a test job.
#include "foundation/system/MachineSensing.h"

#include "foundation/log/LogScope.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/system/UserAccounts.h"

// Decides whether a speed installation applies: a forced setting answers at once, the detect
// setting searches the running processes, and other values give FALSE. The search looks at each
// process's account, program name and loaded module paths, and IsDTMAppPath does the module part.
// No state outlives a call, so each detection walks the processes again.
BOOL IsSpeedInstallation(DWORD OverrideSpeedInstall)
{
    LOG_SCOPE("IsSpeedInstallation : OverrideSpeedInstall = %lu", OverrideSpeedInstall);
    BOOL bRetVal = FALSE;
    if (OverrideSpeedInstall == SPEED_INSTALL_FORCED)
        bRetVal = TRUE;
    else if (OverrideSpeedInstall == SPEED_INSTALL_DETECT)
        bRetVal = IsSpeedInstallationByDTMUserByRunningProcess();
    _log.Exit("IsSpeedInstallation : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The three flags are only ever set during the walk, so the account may be found on one process
// and the program or job path on another. The account alone is not enough.
BOOL IsSpeedInstallationByDTMUserByRunningProcess()
{
    LOG_SCOPE("IsSpeedInstallationByDTMUserByRunningProcess");
    BOOL bUser = FALSE, bProgram = FALSE, bJobPath = FALSE;
    WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
        CString csUserName, csDomainName;
        // A process whose account cannot be read is passed over entirely; its name and modules do
        // not count either.
        if (GetProcessUserName(entry.th32ProcessID, csUserName, csDomainName) != S_OK)
            return FALSE;
        if (csUserName.CompareNoCase(DTM_USER_NAME) == 0) {
            _log.Detail("csUserName = %s", csUserName.GetString());
            bUser = TRUE;
        }
        for (const char* pszProgram : DTM_PROGRAMS) {
            if (csExeName.Find(pszProgram) >= 0) {
                _log.Detail("csDTMApps = %s", pszProgram);
                bProgram = TRUE;
            }
        }
        if (IsDTMAppPath(entry.th32ProcessID))
            bJobPath = TRUE;
        return FALSE;
    });
    BOOL bRetVal = bUser && (bProgram || bJobPath);
    _log.Exit("IsSpeedInstallationByDTMUserByRunningProcess : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Looks through the modules of one process. A process whose modules cannot be listed counts as no
// match.
BOOL IsDTMAppPath(DWORD dwProcessId)
{
    LOG_SCOPE("IsDTMAppPath");
    BOOL bRetVal = FALSE;
    const TOOLHELP_API_TABLE& toolhelp = GetToolhelpApi();
    CKernelHandle hSnapshot(toolhelp.pfnCreateToolhelp32Snapshot(TH32CS_SNAPMODULE, dwProcessId));
    if (hSnapshot.IsValid()) {
        MODULEENTRY32 module;
        // The Toolhelp calls require dwSize to be filled in beforehand; the loop sets it again
        // before each further module.
        module.dwSize = sizeof module;
        for (BOOL bMore = toolhelp.pfnModule32First(hSnapshot.Get(), &module); bMore;
             module.dwSize = sizeof module, bMore = toolhelp.pfnModule32Next(hSnapshot.Get(), &module)) {
            CString csDTMExePath(module.szExePath);
            csDTMExePath.MakeUpper();
            // Both marks must occur in the path of the same module.
            if (csDTMExePath.Find(DTM_JOB_PATH_MARK) >= 0 && csDTMExePath.Find(DTM_TASK_PATH_MARK) >= 0) {
                _log.Detail("csDTMExePath = %s", csDTMExePath.GetString());
                bRetVal = TRUE;
                break;
            }
        }
    }
    _log.Exit("IsDTMAppPath : bRetVal = %d", bRetVal);
    return bRetVal;
}
