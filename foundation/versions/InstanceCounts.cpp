// Counting the running copies of this program through the process-status library: every process,
// every distinct executable, or the distinct hardware-edition executables.
#include "foundation/files/CFileUtils.h"

#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/process/PsapiLibrary.h"
#include "foundation/process/RunLauncher.h"
#include "foundation/versions/VersionTexts.h"

#include "framework/CStringList.h"

namespace {

// The buffer the distinct-executable walks read descriptions into.
constexpr DWORD INSTANCE_DESCRIPTION_BUFFER = 780;

// Loads the library with the exports a distinct-executable walk needs, logging what is missing.
BOOL LoadForDistinctWalk(CLogScope& log, CPsapiLibrary& psapi)
{
    LPCSTR pszMissing =
        psapi.LoadFor(PSAPI_ENUM_PROCESSES | PSAPI_ENUM_PROCESS_MODULES | PSAPI_GET_MODULE_FILE_NAME_EX);
    if (pszMissing != NULL)
        log.Detail("%s", pszMissing);
    return pszMissing == NULL;
}

// Calls pfnCounts for the executable path of each running process (the launcher of this copy of
// the program left out), once per distinct path when bDistinct is set; the answer is how many it said TRUE for. FALSE when the processes cannot be
// listed.
template <typename Counts>
BOOL CountExecutables(const CPsapiLibrary& psapi, BOOL bDistinct, Counts pfnCounts, DWORD& dwCount)
{
    dwCount = 0;
    DWORD dwIds[PSAPI_MAX_PROCESSES];
    DWORD dwProcesses = 0;
    if (!psapi.ListProcessIds(dwIds, dwProcesses))
        return FALSE;
    CStringList cslSeen(10);
    for (DWORD i = 0; i < dwProcesses; ++i) {
        // The launcher that waits for this copy of the program is this run, not another instance.
        if (dwIds[i] == 0 || (dwIds[i] != GetCurrentProcessId() && IsProcessOfThisRun(dwIds[i])))
            continue;
        CKernelHandle hProcess(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwIds[i]));
        char szProcessName[FILEUTILS_PATH_BUFFER] = "";
        if (!hProcess.IsValid() || psapi.GetImageName(hProcess.Get(), TRUE, szProcessName, sizeof szProcessName) == 0)
            continue;
        if (bDistinct) {
            CString csProcessName(szProcessName);
            if (cslSeen.Find(csProcessName) != NULL)
                continue;
            cslSeen.AddTail(csProcessName);
        }
        if (pfnCounts(szProcessName))
            ++dwCount;
    }
    return TRUE;
}

} // namespace

DWORD CFileUtils::GetNumOfYORsRunning()
{
    LOG_SCOPE("CFileUtils::GetNumOfYORsRunning");
    DWORD dwRetVal = 0;
    CPsapiLibrary psapi;
    if (psapi.LoadFor(PSAPI_ENUM_PROCESSES | PSAPI_ENUM_PROCESS_MODULES | PSAPI_GET_MODULE_BASE_NAME |
                      PSAPI_GET_MODULE_FILE_NAME_EX) == NULL) {
        CountExecutables(psapi, FALSE, [&](LPCSTR pszProcessName) {
            if (!IsThisTheYOR(pszProcessName))
                return false;
            _log.Detail("szProcessName = %s", pszProcessName);
            return true;
        }, dwRetVal);
    }
    _log.Exit("CFileUtils::GetNumOfYORsRunning : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

DWORD CFileUtils::NumberOfYORInstancesRunning()
{
    LOG_SCOPE("CFileUtils::NumberOfYORInstancesRunning");
    DWORD dwYORCnt = 0;
    CPsapiLibrary psapi;
    if (LoadForDistinctWalk(_log, psapi)) {
        CountExecutables(psapi, TRUE, [&](LPCSTR pszProcessName) {
            char szDescription[INSTANCE_DESCRIPTION_BUFFER];
            if (!GetFileDescription(pszProcessName, szDescription, sizeof szDescription))
                return false;
            for (int i = 0; i < OWN_APP_DESCRIPTION_COUNT; ++i) {
                if (lstrcmpiA(szDescription, OWN_APP_DESCRIPTIONS[i]) == 0) {
                    _log.Detail("Found YOR Process Running : szProcessName = %s", pszProcessName);
                    return true;
                }
            }
            return false;
        }, dwYORCnt);
    }
    _log.Exit("CFileUtils::NumberOfYORInstancesRunning : dwYORCnt = %lu", dwYORCnt);
    return dwYORCnt;
}

BOOL CFileUtils::IsOnlyHWYORRunning()
{
    LOG_SCOPE("CFileUtils::IsOnlyHWYORRunning");
    BOOL bRetVal = FALSE;
    CPsapiLibrary psapi;
    DWORD dwHWCount = 0;
    if (LoadForDistinctWalk(_log, psapi) &&
        CountExecutables(psapi, TRUE, [&](LPCSTR pszProcessName) {
            if (!IsHWYORFile(pszProcessName))
                return false;
            _log.Detail("Found HW YOR Process Running : szProcessName = %s", pszProcessName);
            return true;
        }, dwHWCount))
        bRetVal = dwHWCount == 1;
    _log.Exit("CFileUtils::IsOnlyHWYORRunning : bRetVal = %d", bRetVal);
    return bRetVal;
}
