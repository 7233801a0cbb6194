// The wait for the device installs Windows runs after the drivers were handed to it.
#include "install/CInstallMonitor.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include <set>
#include <string>

namespace {

constexpr DWORD PNP_START_STEP_MS = 3000;
// Tested before each step, at 0, 3000, 6000, 9000 and 12000 ms, so there are at most five
// questions and the wait can reach 15000 ms.
constexpr DWORD PNP_START_LIMIT_MS = 14500;
constexpr DWORD POLL_STEP_MS = 2100;
constexpr DWORD SETTLE_MS = 3000;
// The first idle answer only arms the count at 0. Five more in a row bring it to 10500 ms and pass
// the limit; after four it is 8400.
constexpr DWORD PNP_IDLE_LIMIT_MS = 10000;

// The Plug and Play manager's answer to "anything pending?" without waiting: 0 idle, else busy or
// failed.
DWORD AskPnPPending()
{
    // A zero timeout makes the call return at once, so the polling loops keep control of the pace.
    return GetDynamicApi()->KCMP_WaitNoPendingInstallEvents(0);
}

BOOL IsPresent(const CString& csID)
{
    CDevNode node;
    return node.FindDevice(csID.GetString(), FALSE, TRUE, NULL);
}

} // namespace

// Polls until enough listed devices are present, the time is up, or Plug and Play has stayed idle.
// The list is kept by pointer and read at each poll, so it must stay valid until the return.
DWORD CInstallMonitor::WaitForInstallCompletion(DEVICE_DATA_LIST* pkDeviceDataList, DWORD dwTimeOut, DWORD dwDeviceCount,
                                                BOOL bWaitForPnPStart)
{
    LOG_SCOPE("CInstallMonitor::WaitForInstallCompletion : dwTimeOut = %lu, bWaitForPnPStart = %d", dwTimeOut,
              bWaitForPnPStart);
    m_pkDeviceDataList = pkDeviceDataList;
    m_dwTimeOut = dwTimeOut;
    m_dwUserDefineEnumDeviceToInstall = dwDeviceCount;
    if (bWaitForPnPStart) {
        BOOL bBusy = FALSE;
        for (DWORD dwWaited = 0; !bBusy && dwWaited < PNP_START_LIMIT_MS; dwWaited += PNP_START_STEP_MS) {
            ClockSleep(PNP_START_STEP_MS);
            // Only a timeout proves pending work. A failed call counts as not started, and the
            // loop asks again.
            bBusy = AskPnPPending() == WAIT_TIMEOUT;
        }
        if (!bBusy) {
            _log.Exit("CInstallMonitor::WaitForInstallCompletion : PNP Manager did not start, dwRetVal = 0");
            return INSTALL_MONITOR_NOT_COMPLETE;
        }
        _log.Detail("PNP Manager Started");
    }
    // Taken once, before polling. Records that share a description count once here, while the poll
    // below counts records.
    const DWORD dwTarget = GetNumOfUniqueDeviceDescToBeInstalled();
    const DWORD dwListed = static_cast<DWORD>(m_pkDeviceDataList->GetCount());
    _log.Detail("m_dwUserDefineEnumDeviceToInstall = %lu", m_dwUserDefineEnumDeviceToInstall);
    _log.Detail("m_pkDeviceDataList->GetCount() = %lu", dwListed);
    _log.Detail("dwNumOfUniqueDeviceDescToBeInstalled = %lu", dwTarget);
    DWORD dwElapsed = 0;
    BOOL bIdleArmed = FALSE;
    DWORD dwIdle = 0;
    for (;;) {
        ClockSleep(POLL_STEP_MS);
        DWORD dwFoundBits = 0;
        const DWORD dwFound = CheckRegistryForInstallation(&dwFoundBits);
        // Any one match is enough. Three records with two descriptions are done when two are
        // found, or when all three are. An empty list or a device count of 0 completes at the
        // first poll.
        if (dwFound == dwTarget || dwFound == dwListed || dwFound >= m_dwUserDefineEnumDeviceToInstall) {
            _log.Detail("Install Completed : All Device Installed");
            ClockSleep(SETTLE_MS);
            return INSTALL_MONITOR_COMPLETE;
        }
        dwElapsed += POLL_STEP_MS;
        // Completion is tested first, so devices found in the last poll still count. Only the
        // sleeps are added up: a limit of 5000 ms ends at the third poll, at 6300.
        if (dwElapsed > m_dwTimeOut) {
            _log.Detail("Install Completed : Time out");
            ClockSleep(SETTLE_MS);
            return INSTALL_MONITOR_NOT_COMPLETE;
        }
        // Busy and failed answers both disarm the idle count, so only an unbroken idle stretch can
        // end the wait.
        if (AskPnPPending() != WAIT_OBJECT_0) {
            bIdleArmed = FALSE;
        } else if (!bIdleArmed) {
            bIdleArmed = TRUE;
            dwIdle = 0;
        } else {
            dwIdle += POLL_STEP_MS;
            if (dwIdle > PNP_IDLE_LIMIT_MS) {
                _log.Detail("Install Completed : No PNP Manager activity");
                // Reported as complete although the device count was not reached: with nothing
                // pending, further waiting is given up.
                return INSTALL_MONITOR_COMPLETE;
            }
        }
    }
}

// Counts the records whose parent, children and wave device are all there. The found bits are
// gathered over the whole list and may come from records that are not complete.
DWORD CInstallMonitor::CheckRegistryForInstallation(DWORD* pdwFoundBits)
{
    LOG_SCOPE("CInstallMonitor::CheckRegistryForInstallation");
    *pdwFoundBits = 0;
    DWORD dwCount = 0;
    for (POSITION pos = m_pkDeviceDataList->GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_pkDeviceDataList->GetNext(pos);
        CDevNode node;
        // The parent must exist and also pass the state check; children and wave devices need only
        // be found.
        if (!node.FindDevice(d.csBusTypeAndDeviceID.GetString(), TRUE, TRUE, NULL) || !node.CheckDeviceState(TRUE))
            continue;
        _log.Detail("Found Parent DevNode = %s", d.csBusTypeAndDeviceID.GetString());
        *pdwFoundBits |= INSTALL_MONITOR_FOUND_PARENT;
        BOOL bComplete = TRUE;
        // An empty first slot means the record has no children to wait for. Otherwise blank slots
        // are skipped, and the first absent child makes the record incomplete.
        if (!d.ChildDevice[0].csChildBusTypeAndDeviceID.IsEmpty()) {
            for (const _CHILD_DEVICE_DATA& child : d.ChildDevice) {
                if (child.csChildBusTypeAndDeviceID.IsEmpty())
                    continue;
                if (!IsPresent(child.csChildBusTypeAndDeviceID)) {
                    bComplete = FALSE;
                    break;
                }
                _log.Detail("Found Child DevNode = %s", child.csChildBusTypeAndDeviceID.GetString());
                *pdwFoundBits |= INSTALL_MONITOR_FOUND_CHILD;
            }
        }
        // Looked for only once the children are all present; a record without a wave ID needs
        // none.
        if (bComplete && !d.csWaveBusTypeAndDeviceID.IsEmpty()) {
            bComplete = IsPresent(d.csWaveBusTypeAndDeviceID);
            if (bComplete) {
                _log.Detail("Found Wave DevNode = %s", d.csWaveBusTypeAndDeviceID.GetString());
                *pdwFoundBits |= INSTALL_MONITOR_FOUND_WAVE;
            }
        }
        if (bComplete) {
            _log.Detail("Found Device");
            ++dwCount;
        }
    }
    return dwCount;
}

// The set drops exact duplicates, so three records described A, A and B give 2. Case differences
// count as different, and an empty description counts as one.
DWORD CInstallMonitor::GetNumOfUniqueDeviceDescToBeInstalled()
{
    std::set<std::string> descs;
    for (POSITION pos = m_pkDeviceDataList->GetHeadPosition(); pos != nullptr;)
        descs.insert(m_pkDeviceDataList->GetNext(pos).csDeviceDesc.GetString());
    return static_cast<DWORD>(descs.size());
}
