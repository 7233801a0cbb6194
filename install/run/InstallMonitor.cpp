// The wait for the device installs Windows runs after the drivers were handed to it.
#include "install/run/CInstallMonitor.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "device/devnode/DevNodeCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/log/LogScope.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Waits by polling until Windows has finished with the listed devices. WaitForInstallCompletion
// keeps the list and limits in members, can first wait for the Plug and Play manager to become
// busy, then repeats a round: sleep, count the finished devices, test the time limit, test for
// idleness. Each count takes a new CPresentDevicesSnapshot, so the entries of one round are
// matched against the same reading. Time is the sum of the sleeps, not a clock reading, so the
// work between sleeps is not counted.
constexpr DWORD PNP_START_STEP_MS = 3000;
// Tested before each sleep, at 0, 3000, 6000, 9000 and 12000, so there are five tries and the real
// wait is up to 15000 ms.
constexpr DWORD PNP_START_LIMIT_MS = 14500;
constexpr DWORD POLL_STEP_MS = 2100;
constexpr DWORD SETTLE_MS = 3000;
// The first idle answer only arms the counter at 0. Five more in a row bring it to 10500, the
// first sum over the limit, so six idle rounds in succession end the wait.
constexpr DWORD PNP_IDLE_LIMIT_MS = 10000;

// The Plug and Play manager's answer to "anything pending?" without waiting: 0 idle, else busy or
// failed.
DWORD AskPnPPending()
{
    return GetDynamicApi()->KCMP_WaitNoPendingInstallEvents(0);
}

// The present devices read once per poll: each listed ID is looked for in that one reading, the
// first device (in enumeration order) one of whose upper-cased hardware IDs holds it.
class CPresentDevicesSnapshot {
public:
    CPresentDevicesSnapshot()
    {
        CDynamicApi* pApi = GetDynamicApi();
        m_hDevInfo = pApi->KSetupDiGetClassDevs(NULL, NULL, NULL, DIGCF_ALLCLASSES | DIGCF_PRESENT);
        // After a failed reading m_devices stays empty, so Find answers -1 for every ID and
        // nothing counts as installed.
        if (m_hDevInfo == NULL || m_hDevInfo == INVALID_HANDLE_VALUE)
            return;
        SP_DEVINFO_DATA data{};
        // SetupAPI checks cbSize and fails the enumeration call when it is not set.
        data.cbSize = sizeof data;
        for (DWORD i = 0; pApi->KSetupDiEnumDeviceInfo(m_hDevInfo, i, &data); ++i) {
            CDevNode node(m_hDevInfo, &data);
            CStringList ids;
            node.GetHardwareIDList(&ids);
            std::vector<std::string> upper;
            for (POSITION pos = ids.GetHeadPosition(); pos != nullptr;) {
                CString csID = ids.GetNext(pos);
                // Upper-casing here and in Find makes the search independent of case, at the cost
                // of one conversion per reading.
                csID.MakeUpper();
                upper.push_back(csID.GetString());
            }
            // The stored SP_DEVINFO_DATA means something only together with m_hDevInfo, so the
            // handle stays open until the snapshot is destroyed.
            m_devices.push_back({data, upper});
            data.cbSize = sizeof(SP_DEVINFO_DATA);
        }
    }
    ~CPresentDevicesSnapshot()
    {
        if (m_hDevInfo != NULL && m_hDevInfo != INVALID_HANDLE_VALUE)
            GetDynamicApi()->KSetupDiDestroyDeviceInfoList(m_hDevInfo);
    }
    // A copy would hold the same handle and destroy it a second time.
    CPresentDevicesSnapshot(const CPresentDevicesSnapshot&) = delete;
    CPresentDevicesSnapshot& operator=(const CPresentDevicesSnapshot&) = delete;

    // The index of the device, -1 when none holds the ID. With the bus filter, a PCI or USB ID
    // must belong to a device its bus enumerated.
    int Find(const CString& csID, BOOL bBusFilter)
    {
        CString csUpper = csID;
        csUpper.MakeUpper();
        // An empty text is found in any string, so it would match the first device that has a
        // hardware ID.
        if (csUpper.IsEmpty())
            return -1;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            for (const std::string& id : m_devices[i].ids) {
                // A listed ID may be just a part: "USB\VID_1234&PID_5678" is found in
                // "USB\VID_1234&PID_5678&REV_0100".
                if (id.find(csUpper.GetString()) == std::string::npos)
                    continue;
                if (bBusFilter && (id.find(DEVNODE_BUS_PCI) != std::string::npos || id.find(DEVNODE_BUS_USB) != std::string::npos)) {
                    CDevNode node(m_hDevInfo, &m_devices[i].data);
                    // A refused ID does not end the search: the device's other hardware IDs and
                    // the later devices are still tried.
                    if (!node.IsEnumDevice())
                        continue;
                }
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The device is enabled and started without a problem.
    BOOL IsStarted(int nIndex)
    {
        // nIndex must come from Find on this same snapshot and must not be -1; it is not checked
        // here.
        CDevNode node(m_hDevInfo, &m_devices[nIndex].data);
        return node.CheckDeviceState(TRUE);
    }

private:
    struct Device {
        SP_DEVINFO_DATA data;
        std::vector<std::string> ids;
    };
    HDEVINFO m_hDevInfo = NULL;
    std::vector<Device> m_devices;
};

} // namespace

// Answers complete when enough devices are found or the manager stays idle, and not complete when
// it never became busy or the time ran out. Idleness therefore counts as completion even with
// devices still missing. The list must outlive the call, as only its pointer is kept.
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
            // Only a timeout means that installs are pending; a failed query is treated like idle
            // here and asked again.
            bBusy = AskPnPPending() == WAIT_TIMEOUT;
        }
        if (!bBusy) {
            _log.Exit("CInstallMonitor::WaitForInstallCompletion : PNP Manager did not start, dwRetVal = 0");
            return INSTALL_MONITOR_NOT_COMPLETE;
        }
        _log.Detail("PNP Manager Started");
    }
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
        // Any of three goals ends the wait. With 5 entries, 3 different descriptions and a
        // caller's count of 4, finding 3, 4 or 5 devices is enough. An empty list, or a caller's
        // count of 0, ends it in the first round.
        if (dwFound == dwTarget || dwFound == dwListed || dwFound >= m_dwUserDefineEnumDeviceToInstall) {
            _log.Detail("Install Completed : All Device Installed");
            ClockSleep(SETTLE_MS);
            return INSTALL_MONITOR_COMPLETE;
        }
        dwElapsed += POLL_STEP_MS;
        // The count comes first, so a device finished in the last round still wins. With a limit
        // of 60000, round 28 reaches 58800 and round 29 stops at 60900.
        if (dwElapsed > m_dwTimeOut) {
            _log.Detail("Install Completed : Time out");
            ClockSleep(SETTLE_MS);
            return INSTALL_MONITOR_NOT_COMPLETE;
        }
        // A failed query also breaks the idle run, so errors cannot add up to a completion.
        if (AskPnPPending() != WAIT_OBJECT_0) {
            bIdleArmed = FALSE;
        } else if (!bIdleArmed) {
            bIdleArmed = TRUE;
            dwIdle = 0;
        } else {
            dwIdle += POLL_STEP_MS;
            if (dwIdle > PNP_IDLE_LIMIT_MS) {
                _log.Detail("Install Completed : No PNP Manager activity");
                return INSTALL_MONITOR_COMPLETE;
            }
        }
    }
}

// Counts the entries whose parent is started and whose listed child and wave devices are present.
// The found bits gather over the whole list, including entries that turn out incomplete.
DWORD CInstallMonitor::CheckRegistryForInstallation(DWORD* pdwFoundBits)
{
    LOG_SCOPE("CInstallMonitor::CheckRegistryForInstallation");
    *pdwFoundBits = 0;
    DWORD dwCount = 0;
    CPresentDevicesSnapshot present;
    auto IsPresent = [&](const CString& csID) { return present.Find(csID, FALSE) >= 0; };
    for (POSITION pos = m_pkDeviceDataList->GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& d = m_pkDeviceDataList->GetNext(pos);
        // Only the parent is held to the bus filter and must be started; children and the wave
        // device need only be present.
        const int nParent = present.Find(d.csBusTypeAndDeviceID, TRUE);
        if (nParent < 0 || !present.IsStarted(nParent))
            continue;
        _log.Detail("Found Parent DevNode = %s", d.csBusTypeAndDeviceID.GetString());
        *pdwFoundBits |= INSTALL_MONITOR_FOUND_PARENT;
        BOOL bComplete = TRUE;
        // An empty first slot means no children at all; empty slots after a filled one are
        // skipped.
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

DWORD CInstallMonitor::GetNumOfUniqueDeviceDescToBeInstalled()
{
    // The set keeps one copy of each text, compared with case: "Card A", "Card A" and "Card B"
    // give 2. An empty description counts as one more.
    std::set<std::string> descs;
    for (POSITION pos = m_pkDeviceDataList->GetHeadPosition(); pos != nullptr;)
        descs.insert(m_pkDeviceDataList->GetNext(pos).csDeviceDesc.GetString());
    return static_cast<DWORD>(descs.size());
}
