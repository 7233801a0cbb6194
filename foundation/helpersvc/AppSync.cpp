// The asynchronous-install hand-shake (APPSYNC): the parent records each child it starts without
// waiting, the child marks its record when it ends, and the parent waits for the marks, links the
// installed applications' Add/Remove entries to the device and clears the records.
#include "foundation/helpersvc/AppSyncServices.h"
#include "foundation/files/CFileUtils.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/core/SystemClock.h"
#include "foundation/system/SystemFolders.h"
#include "framework/CStringList.h"

#include <stdio.h>
#include <string.h>

APPSYNC_SERVICES_TABLE& GetAppSyncServices()
{
    static APPSYNC_SERVICES_TABLE s_table = {NULL};
    return s_table;
}

namespace {

// The records live in the system's view, where the 64-bit helper services read them.
CRegistryKey AppSyncRegistry() { return CRegistryKey(HKEY_LOCAL_MACHINE, GetSystemKeyView()); }

CString RecordKey(LPCSTR pszRecord) { return CString(APPSYNC_KEY "\\") + pszRecord; }

BOOL WriteDword(CRegistryKey& registry, const CString& csKey, LPCSTR pszName, DWORD dwValue)
{
    return registry.WriteValue(csKey, pszName, &dwValue, REG_DWORD, sizeof dwValue);
}

// "csExeName" of a record, read within APPSYNC_EXE_NAME_BUFFER bytes; empty when unreadable.
CString ReadExeName(CRegistryKey& registry, const CString& csKey)
{
    char szBuffer[APPSYNC_EXE_NAME_BUFFER] = {};
    DWORD dwType = REG_NONE;
    DWORD dwSize = sizeof szBuffer - 1;
    DWORD dwRead = registry.ReadValueEx(csKey, APPSYNC_EXE_NAME, &dwType, szBuffer, &dwSize);
    if (dwRead == 0 || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return CString();
    szBuffer[dwRead < sizeof szBuffer ? dwRead : sizeof szBuffer - 1] = '\0';
    return CString(szBuffer);
}

void WriteString(CRegistryKey& registry, const CString& csKey, LPCSTR pszName, const CString& csText)
{
    registry.WriteString(csKey, pszName, csText, csText.GetLength());
}

// One pass over the records: TRUE when every child has ended (its record is signaled, or, when
// processes are watched, its program no longer runs).
BOOL AllChildrenEnded(CRegistryKey& registry, const CStringList& cslRecords, BOOL bWatchProcesses)
{
    BOOL bAllSignaled = TRUE;
    BOOL bAnyRunning = FALSE;
    POSITION pos = cslRecords.GetHeadPosition();
    while (pos != NULL) {
        CString csKey = RecordKey(cslRecords.GetNext(pos));
        DWORD dwSignaled = 1;
        // A record whose mark cannot be read counts as signaled.
        if (registry.ReadDword(csKey, APPSYNC_SIGNALED, dwSignaled) && dwSignaled == 0) {
            bAllSignaled = FALSE;
            if (!bWatchProcesses)
                break;
        }
        if (bWatchProcesses) {
            CString csExeName = ReadExeName(registry, csKey);
            if (!csExeName.IsEmpty() && CFileUtils().IsAppRunning(csExeName))
                bAnyRunning = TRUE;
        }
    }
    return bAllSignaled || (bWatchProcesses && !bAnyRunning);
}

// Links the record's application to the device when its flags ask for it.
void LinkRecordToDevice(CRegistryKey& registry, const CString& csKey, CLogScope& log)
{
    DWORD dwFlags = 0;
    if (!registry.ReadDword(csKey, APPSYNC_FLAGS, dwFlags) || !(dwFlags & APPSYNC_FLAG_LINK_TO_DEVICE))
        return;
    CString csDisplayName, csUninstallArgs, csProcessName, csDriverPath;
    registry.ReadString(csKey, APPSYNC_DISPLAY_NAME, csDisplayName);
    registry.ReadString(csKey, APPSYNC_UNINSTALL_ARGS, csUninstallArgs);
    registry.ReadString(csKey, APPSYNC_PROCESS_NAME, csProcessName);
    registry.ReadString(csKey, APPSYNC_DRIVER_PATH, csDriverPath);
    log.Detail("csAppUninstallDisplayName = %s", csDisplayName.GetString());
    APPSYNC_SERVICES_TABLE& services = GetAppSyncServices();
    if (services.pfnSetupUninstallAppWithDevice == NULL) {
        log.Failure("No setup-file engine to link the application to the device");
        return;
    }
    const LPCSTR apszRoots[] = {APPSYNC_UNINSTALL_ROOT, APPSYNC_UNINSTALL_ROOT_WOW64};
    for (LPCSTR pszRoot : apszRoots)
        services.pfnSetupUninstallAppWithDevice(pszRoot, csDisplayName, csUninstallArgs, csProcessName, csDriverPath,
                                                dwFlags);
}

} // namespace

void CFileUtils::InitMonitorAppSyncInfo()
{
    LOG_SCOPE("CFileUtils::InitMonitorAppSyncInfo");
    AppSyncRegistry().DeleteKeyTree(APPSYNC_KEY, TRUE, FALSE, TRUE);
}

void CFileUtils::SetMonitorAppSyncInfo(const MonitorAppSyncInfo& info)
{
    LOG_SCOPE("CFileUtils::SetMonitorAppSyncInfo : csExeName = %s", info.csExeName.GetString());
    CRegistryKey registry = AppSyncRegistry();
    CStringList cslRecords;
    INT_PTR nRecords = registry.GetSubKeyList(APPSYNC_KEY, cslRecords);
    // The next number after the count, or the first free one above it: a record whose number a
    // gap made free again is never overwritten.
    CString csRecord;
    for (INT_PTR n = nRecords + 1;; ++n) {
        csRecord.Format("%d", static_cast<int>(n));
        if (!registry.IsKeyPresent(RecordKey(csRecord)))
            break;
    }
    CString csKey = RecordKey(csRecord);
    if (!registry.CreateKey(csKey)) {
        _log.Failure("Failed to create %s", csKey.GetString());
        return;
    }
    WriteString(registry, csKey, APPSYNC_EXE_NAME, info.csExeName);
    WriteString(registry, csKey, APPSYNC_DISPLAY_NAME, info.csAppUninstallDisplayName);
    WriteString(registry, csKey, APPSYNC_UNINSTALL_ARGS, info.csUninstallCmdLineArgs);
    WriteString(registry, csKey, APPSYNC_PROCESS_NAME, info.csProcessName);
    WriteString(registry, csKey, APPSYNC_DRIVER_PATH, info.csDriverPath);
    WriteDword(registry, csKey, APPSYNC_FLAGS, info.dwFlags);
    WriteDword(registry, csKey, APPSYNC_SIGNALED, 0);
    _log.Detail("csRecord = %s", csRecord.GetString());
}

void CFileUtils::SignalMonitorAppSyncInfo()
{
    const CString csFileName = GetModulePath();
    LPCSTR szFileName = csFileName.GetString();
    LOG_SCOPE("CFileUtils::SignalMonitorAppSyncInfo : szFileName = %s", szFileName);
    if (szFileName[0] == '\0')
        return;
    CRegistryKey registry = AppSyncRegistry();
    CStringList cslRecords;
    registry.GetSubKeyList(APPSYNC_KEY, cslRecords);
    POSITION pos = cslRecords.GetHeadPosition();
    while (pos != NULL) {
        CString csKey = RecordKey(cslRecords.GetNext(pos));
        if (ReadExeName(registry, csKey).CompareNoCase(szFileName) != 0)
            continue;
        if (WriteDword(registry, csKey, APPSYNC_SIGNALED, 1))
            _log.Line("APPSYNC: Signaled (%s)", szFileName);
    }
}

void CFileUtils::MonitorAppSync(BOOL bWatchProcesses)
{
    LOG_SCOPE("CFileUtils::MonitorAppSync : bWatchProcesses = %d", bWatchProcesses);
    CRegistryKey registry = AppSyncRegistry();
    CStringList cslRecords;
    if (registry.GetSubKeyList(APPSYNC_KEY, cslRecords) == 0)
        return;
    for (DWORD dwWaited = 0;; dwWaited += APPSYNC_POLL_MS) {
        if (AllChildrenEnded(registry, cslRecords, bWatchProcesses)) {
            _log.Line("Completed OK");
            break;
        }
        if (dwWaited > APPSYNC_WAIT_LIMIT_MS) {
            _log.Line("TimedOut OK");
            break;
        }
        ClockSleep(APPSYNC_POLL_MS);
    }
    POSITION pos = cslRecords.GetHeadPosition();
    while (pos != NULL) {
        CString csKey = RecordKey(cslRecords.GetNext(pos));
        LinkRecordToDevice(registry, csKey, _log);
        registry.DeleteKeyTree(csKey, FALSE, FALSE, TRUE);
    }
    registry.DeleteKeyTree(APPSYNC_KEY, TRUE, FALSE, TRUE);
}
