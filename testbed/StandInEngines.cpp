// The recording engine stand-ins.
#include "testbed/StandInEngines.h"
#include "testbed/WaitScale.h"

#include <cstring>

namespace testbed {

// Plays the install and uninstall engines for tests. Recorded calls go through Step, which notes
// the name and thread, looks up the chosen result and, for the blocked step, signals one event and
// waits on the other. A test calls Block before the step can run, then WaitEntered, then Release.
// Device tables and the saved path come from the engines' public fields instead, without passing
// through Step.
StandInCalls::StandInCalls()
    : m_hEntered(CreateEventA(NULL, TRUE, FALSE, NULL)), m_hRelease(CreateEventA(NULL, TRUE, FALSE, NULL))
{
}

StandInCalls::~StandInCalls()
{
    SetEvent(m_hRelease);
    CloseHandle(m_hEntered);
    CloseHandle(m_hRelease);
}

void StandInCalls::SetResult(const std::string& step, BOOL bResult, DWORD dwRetValBits)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_results[step] = {bResult, dwRetValBits};
}

void StandInCalls::Block(const std::string& step)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One step at a time can be blocked. Both events are manual-reset, so after Release the same
    // step passes straight through until Block is called again.
    m_blocked = step;
    ResetEvent(m_hEntered);
    ResetEvent(m_hRelease);
}

bool StandInCalls::WaitEntered(DWORD dwMs)
{
    return WaitForSingleObject(m_hEntered, ScaledWait(dwMs)) == WAIT_OBJECT_0;
}

void StandInCalls::Release()
{
    SetEvent(m_hRelease);
}

std::vector<std::string> StandInCalls::Calls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

DWORD StandInCalls::ThreadOf(const std::string& step)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_threads.find(step);
    return it == m_threads.end() ? 0 : it->second;
}

BOOL StandInCalls::Step(const std::string& step, SETUP_PARMS* pSetupParms)
{
    bool bBlock = false;
    std::pair<BOOL, DWORD> result = {TRUE, 0};
    {
        // The lock ends before the wait below, or Calls() and ThreadOf() would hang while a step
        // is held.
        std::lock_guard<std::mutex> guard(m_lock);
        if (pSetupParms != nullptr)
            m_pSetupParms = pSetupParms;
        m_calls.push_back(step);
        m_threads[step] = GetCurrentThreadId();
        auto it = m_results.find(step);
        if (it != m_results.end())
            result = it->second;
        bBlock = step == m_blocked;
    }
    if (bBlock) {
        SetEvent(m_hEntered);
        WaitForSingleObject(m_hRelease, INFINITE);
    }
    // A step called without parameters adds its bits to the block an earlier step passed in; bits
    // are ORed in, so those already set stay.
    if (m_pSetupParms != nullptr)
        m_pSetupParms->nRetVal |= result.second;
    return result.first;
}

void FillDeviceTable(const std::vector<StandInRow>& rows, DEVICE_INSTALL_INFO* pInfo)
{
    std::memset(pInfo, 0, sizeof(*pInfo));
    for (const StandInRow& row : rows) {
        if (pInfo->dwCnt >= DEVICE_STATUS_MAX_ENTRIES)
            break;
        DEVICE_INSTALL_ENTRY& entry = pInfo->Entries[pInfo->dwCnt++];
        // The memset above left the last byte zero, which ends a description that strncpy cuts
        // short.
        strncpy(entry.szDeviceDesc, row.desc.c_str(), DEVICE_STATUS_DESC_SIZE - 1);
        entry.eDeviceStatus = row.status;
    }
}

BOOL StandInInstallEngine::BuildUninstallDeviceArgs(CString&, CString&)
{
    Step("BuildUninstallDeviceArgs", nullptr);
    return FALSE;
}

void StandInInstallEngine::GetInstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo)
{
    // A kind the test gave no rows gets an empty list here, so its table comes back with a count
    // of zero.
    FillDeviceTable(rows[dwKind], pInfo);
}

BOOL StandInInstallEngine::GetPluggedInDeviceDeviceID(CString& csDeviceID)
{
    csDeviceID = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0001";
    return TRUE;
}

void StandInUninstallEngine::GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo)
{
    FillDeviceTable(rows[dwKind], pInfo);
}

BOOL StandInUninstallEngine::GetSavedInstallPathFromReg(CString& csPath)
{
    if (savedInstallPath.empty())
        return FALSE;
    csPath = savedInstallPath.c_str();
    return TRUE;
}

} // namespace testbed
