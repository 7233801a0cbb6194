// A child started inside a job that ends it with this process.
#include "foundation/launch/TiedChildStart.h"

#include "foundation/log/LogScope.h"

namespace {

// The job ends its processes when its last handle closes; what they start in turn is no part of it.
constexpr DWORD TIED_CHILD_JOB_LIMITS = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;

// A job with the limits, or none (logged).
HANDLE CreateTyingJob(CLogScope& log)
{
    CKernelHandle hJob(CreateJobObjectA(NULL, NULL));
    if (!hJob.IsValid()) {
        log.Failure("no job for the child, error = %lu", GetLastError());
        return NULL;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = TIED_CHILD_JOB_LIMITS;
    if (!SetInformationJobObject(hJob.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        log.Failure("the child's job takes no limits, error = %lu", GetLastError());
        return NULL;
    }
    return hJob.Release();
}

} // namespace

BOOL StartTiedChild(LPCSTR pszProgram, LPSTR pszLine, LPCSTR pszFolder, PROCESS_INFORMATION* pInfo,
                    CKernelHandle* phJob)
{
    LOG_SCOPE("StartTiedChild : %s", pszProgram != NULL ? pszProgram : "");
    CKernelHandle hJob(CreateTyingJob(_log));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // Suspended until it is in the job: it runs no instruction untied.
    if (!CreateProcessA(pszProgram, pszLine, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, pszFolder, &si, pInfo)) {
        const DWORD dwError = GetLastError();
        _log.Failure("%s could not be started, error = %lu", pszProgram != NULL ? pszProgram : "", dwError);
        SetLastError(dwError);
        return FALSE;
    }
    if (hJob.IsValid() && !AssignProcessToJobObject(hJob.Get(), pInfo->hProcess)) {
        _log.Failure("the child runs untied to this process: it cannot join the job, error = %lu", GetLastError());
        hJob.Reset();
    }
    ResumeThread(pInfo->hThread);
    phJob->Reset(hJob.Release());
    _log.Exit("StartTiedChild : started, tied = %d", phJob->IsValid());
    return TRUE;
}
