// Which processes are this run: itself and, in a copy, the launcher that waits for it.
#include "foundation/process/RunLauncher.h"

#include "foundation/core/SystemExports.h"
#include "foundation/log/LogScope.h"

namespace {

// What the system records of a process (the "basic information" class, 0): only the parent's ID
// is read.
struct PROCESS_BASIC_RECORD {
    LONG_PTR ExitStatus;
    PVOID PebBaseAddress;
    ULONG_PTR AffinityMask;
    LONG_PTR BasePriority;
    ULONG_PTR UniqueProcessId;
    ULONG_PTR InheritedFromUniqueProcessId;
};
constexpr ULONG PROCESS_BASIC_RECORD_CLASS = 0;
typedef LONG(WINAPI* NT_QUERY_INFORMATION_PROCESS)(HANDLE, ULONG, PVOID, ULONG, PULONG);

DWORD g_dwLauncherProcessId = 0;

} // namespace

void SetRunLauncherProcess(DWORD dwProcessId)
{
    LOG_SCOPE("SetRunLauncherProcess : %lu", dwProcessId);
    g_dwLauncherProcessId = dwProcessId;
}

DWORD GetRunLauncherProcess() { return g_dwLauncherProcessId; }

BOOL IsProcessOfThisRun(DWORD dwProcessId)
{
    return dwProcessId == GetCurrentProcessId() || (dwProcessId != 0 && dwProcessId == g_dwLauncherProcessId);
}

DWORD GetParentProcessId()
{
    LOG_SCOPE("GetParentProcessId");
    auto pfnQuery = GetSystemExportAs<NT_QUERY_INFORMATION_PROCESS>("ntdll.dll", "NtQueryInformationProcess");
    PROCESS_BASIC_RECORD record = {};
    ULONG cbRead = 0;
    if (pfnQuery == NULL ||
        pfnQuery(GetCurrentProcess(), PROCESS_BASIC_RECORD_CLASS, &record, sizeof record, &cbRead) != 0) {
        _log.Failure("the parent process cannot be read");
        return 0;
    }
    const DWORD dwParent = static_cast<DWORD>(record.InheritedFromUniqueProcessId);
    _log.Exit("GetParentProcessId : %lu", dwParent);
    return dwParent;
}
