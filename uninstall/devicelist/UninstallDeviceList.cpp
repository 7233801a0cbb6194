// CPrepareUninstall: the collection of the uninstall list: candidates from "I" and "OI", their
// acceptance, a record each, the selection by status and the removal order.
#include "uninstall/devicelist/CPrepareUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/setupfiles/SetupFilesInfo.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "foundation/setup/SwitchListElements.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Turns the switch values of an uninstall into a list of device records in removal order.
// CollectUninstallInfo drives the work: candidates are gathered from "I" and "OI", tested for
// acceptance, and made into records that carry a SetupStatus; the records are then selected by
// that status and sorted by dwOrder. The steps share m_pSetupParms, the INF facts in m_infs and
// the note that the candidate limit was reached, so all three are set up before the first finder
// runs. Selection needs the complete set of records, because the status of one decides whether
// another stays.
BOOL HasStatus(const DEVICE_DATA_LIST& list, DWORD dwStatus)
{
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        if (list.GetNext(pos).SetupStatus == dwStatus)
            return TRUE;
    }
    return FALSE;
}

// Keeps only the entries of one status.
void KeepOnly(DEVICE_DATA_LIST& list, DWORD dwStatus)
{
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        // GetNext moves pos on before RemoveAt drops the entry, so the loop does not continue from
        // a removed position.
        POSITION current = pos;
        if (list.GetNext(pos).SetupStatus != dwStatus)
            list.RemoveAt(current);
    }
}

// A plugged-in device (10) whose INF an unplugged one (11) uses too: removing only the unplugged
// one would force out the package the plugged-in device still runs on.
BOOL PluggedInDeviceSharesInf(const DEVICE_DATA_LIST& list)
{
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& unplugged = list.GetNext(pos);
        // With an unplugged and an installed record that both name OEM5.INF this returns TRUE;
        // with OEM5.INF and OEM6.INF it returns FALSE.
        if (unplugged.SetupStatus == UNINSTALL_STATUS_UNPLUGGED &&
            CPrepareUninstall::IsINFOfPluggedInDevice(list, unplugged.csEnumFileName))
            return TRUE;
    }
    return FALSE;
}

} // namespace

// An INF counts as in use when a record with the installed status names it, whatever the case of
// the letters. An empty name matches nothing, since two records without an INF do not share one.
BOOL CPrepareUninstall::IsINFOfPluggedInDevice(const DEVICE_DATA_LIST& list, const CString& csEnumFileName)
{
    if (csEnumFileName.IsEmpty())
        return FALSE;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = list.GetNext(pos);
        if (device.SetupStatus == UNINSTALL_STATUS_INSTALLED && device.csEnumFileName.CompareNoCase(csEnumFileName) == 0)
            return TRUE;
    }
    return FALSE;
}

// Appends to the caller's list, which must not be NULL, and returns the count of the whole list,
// including entries that were there before the call.
int CPrepareUninstall::CollectUninstallInfo(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pkDeviceDataList)
{
    LOG_SCOPE("CPrepareUninstall::CollectUninstallInfo");
    m_pSetupParms = pSetupParms;
    // The INF facts serve one collection: they are dropped here and again at the end, so a later
    // call reads the INFs as they are then.
    m_infs.Clear();
    m_bCandidatesFullNoted = FALSE;

    DEVICE_INSTALL_HISTORY_LIST kCandidateHistory;
    CollectUninstallCandidates(kCandidateHistory);
    DEVICE_INSTALL_HISTORY_LIST kDeviceInstallHistory;
    AcceptUninstallCandidates(kCandidateHistory, kDeviceInstallHistory);

    // The records are built apart from the caller's list. The ones that the selection turns down
    // stay here as well, because GetForcedInstallParms works from them when nothing was selected.
    DEVICE_DATA_LIST kCollected;
    for (POSITION pos = kDeviceInstallHistory.GetHeadPosition(); pos != NULL;)
        CollectUninstallDeviceInfo(kDeviceInstallHistory.GetNext(pos), &kCollected);
    // Has to wait until the last record is in: a device found late still demotes a package-only
    // record collected before it.
    AdjustUninstallFlags(&kCollected);

    // The caller's entries stay in front of the ones appended here.
    std::set<POSITION> callerEntries;
    for (POSITION pos = pkDeviceDataList->GetHeadPosition(); pos != NULL; pkDeviceDataList->GetNext(pos))
        callerEntries.insert(pos);
    for (POSITION pos = kCollected.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = kCollected.GetNext(pos);
        // A package-only candidate has an ID that no INF lists, so GetUninstallSetupStatus gives
        // it the "nothing" status. Without the flag test it would be dropped here like a record
        // that has nothing to remove.
        if (IsSetupStatusOnSystem(device.SetupStatus) ||
            (device.SetupStatus == UNINSTALL_STATUS_NOTHING && (device.dwUninstallFlags & UNINSTALL_FLAGS_PACKAGE_ONLY)))
            pkDeviceDataList->AddTail(device);
    }
    // The caller's entries are weighed together with the new ones. A single entry needs no
    // pruning, since each branch of PruneDeviceList would leave it in place.
    if (pkDeviceDataList->GetCount() > 1)
        PruneDeviceList(pkDeviceDataList);
    if (pkDeviceDataList->IsEmpty() && IsVistaOrGreater())
        GetForcedInstallParms(&kCollected, pkDeviceDataList);
    if (!pkDeviceDataList->IsEmpty())
        CSetupFilesInfo().GetINFAssociatedFiles(pkDeviceDataList);

    // Larger orders first; equal orders keep the order collected.
    std::vector<_DEVICE_DATA> ordered;
    // Skips the caller's leading entries, so only what was appended is taken out and sorted. With
    // two caller entries and three new ones, the two keep their places and the three are reordered
    // behind them.
    POSITION pos = pkDeviceDataList->GetHeadPosition();
    while (pos != NULL && callerEntries.count(pos) != 0)
        pkDeviceDataList->GetNext(pos);
    while (pos != NULL) {
        POSITION current = pos;
        ordered.push_back(pkDeviceDataList->GetNext(pos));
        pkDeviceDataList->RemoveAt(current);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [&](const _DEVICE_DATA& a, const _DEVICE_DATA& b) {
        _log.Line("***** DeviceData1.dwOrder=%ld, DeviceData2.dwOrder=%ld  *****", a.dwOrder, b.dwOrder);
        // Orders 100, 10000, 1000, 100 come out as 10000, 1000, 100, 100, the two 100s as
        // collected. The comparison must stay strict, because std::stable_sort requires that equal
        // elements compare as not less.
        return a.dwOrder > b.dwOrder;
    });
    for (const _DEVICE_DATA& device : ordered)
        pkDeviceDataList->AddTail(device);

    m_infs.Clear();
    int nCount = pkDeviceDataList->GetCount();
    _log.Exit("CPrepareUninstall::CollectUninstallInfo : nCount = %d", nCount);
    return nCount;
}

void CPrepareUninstall::CollectUninstallCandidates(DEVICE_INSTALL_HISTORY_LIST& kCandidates)
{
    LOG_SCOPE("CPrepareUninstall::CollectUninstallCandidates");
    // CollectByDeviceIDs and CollectByINFNames read m_pSetupParms without a test of their own and
    // rely on this one.
    if (m_pSetupParms == NULL)
        return;
    if (m_pSetupParms->dwMode & UNINSTALL_DCH_MODE) {
        char szDeviceID[DEVNODE_ID_SIZE] = {};
        CDevNode node;
        if (node.FindInstalledTlvrDevice(szDeviceID, TRUE)) {
            _log.Line("The DCH device %s replaces \"%s\"", szDeviceID, m_pSetupParms->csUninstallDeviceID.GetString());
            // Replaces the whole "I" value in the caller's own SETUP_PARMS, so code that reads it
            // after the collection sees the found device too. When no device is found the given
            // value stays.
            m_pSetupParms->csUninstallDeviceID = szDeviceID;
        }
    }
    // The order matters for a device that both switches find: the "I" candidate is recorded first
    // and the "OI" search then skips it, so it carries no store flags.
    CollectByDeviceIDs(kCandidates);
    CollectByINFNames(kCandidates);
    _log.Exit("CPrepareUninstall::CollectUninstallCandidates : %d candidates", kCandidates.GetCount());
}

void CPrepareUninstall::CollectByDeviceIDs(DEVICE_INSTALL_HISTORY_LIST& kCandidates)
{
    LOG_SCOPE("CPrepareUninstall::CollectByDeviceIDs");
    for (const CString& csElement : SplitUninstallList(m_pSetupParms->csUninstallDeviceID, "I")) {
        if (!IsUninstallDeviceIDElement(csElement)) {
            _log.Line("\"%s\" is no device ID: skipped", csElement.GetString());
            continue;
        }
        GetUninstallDeviceList(csElement, kCandidates);
    }
}

void CPrepareUninstall::CollectByINFNames(DEVICE_INSTALL_HISTORY_LIST& kCandidates)
{
    LOG_SCOPE("CPrepareUninstall::CollectByINFNames");
    // The last name is handled first, with number 1: the first named gets the highest and goes first.
    std::vector<CString> names = SplitUninstallList(m_pSetupParms->csOEMInfList, "OI");
    // Of three names A, B and C, C gets 1, B gets 2 and A gets 3; a name that finds nothing still
    // uses up its number. The number reaches package-only candidates alone, as candidates with a
    // device take UNINSTALL_ORDER_DEVICE.
    DWORD dwOrder = 0;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        FindUninstallDeviceListFromINFName(*it, ++dwOrder, kCandidates);
}

// Works in up to three passes, each run only when the ones before accepted nothing: present
// devices and store packages, then devices that are not present, then every candidate if a
// pre-install is being undone. One accepted entry in the first pass therefore keeps unplugged
// devices out.
void CPrepareUninstall::AcceptUninstallCandidates(const DEVICE_INSTALL_HISTORY_LIST& kCandidates,
                                                  DEVICE_INSTALL_HISTORY_LIST& kAccepted)
{
    LOG_SCOPE("CPrepareUninstall::AcceptUninstallCandidates");
    for (POSITION pos = kCandidates.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_INSTALL_HISTORY_DATA& candidate = kCandidates.GetNext(pos);
        CDevNode node(candidate.csDeviceID.GetString(), TRUE, TRUE, NULL);
        if (node.IsValid() && node.IsDeviceInstalled(TRUE)) {
            kAccepted.AddTail(candidate);
            _log.Line("Adding kDeviceInstallHistory = %s", candidate.csDeviceID.GetString());
        } else if ((candidate.dwUninstallFlags & UNINSTALL_FLAGS_STORE_PACKAGE) == UNINSTALL_FLAGS_STORE_PACKAGE) {
            kAccepted.AddTail(candidate);
            _log.Line("Adding kDeviceInstallHistory(UNINSTALL_FLAGS_OTHER_DEVICE_UNINSTALLED) = %s",
                      candidate.csINFName.GetString());
        }
    }
    if (kAccepted.IsEmpty()) {
        for (POSITION pos = kCandidates.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_INSTALL_HISTORY_DATA& candidate = kCandidates.GetNext(pos);
            // With FALSE in both places the lookup is no longer limited to present devices, so it
            // also finds one that was unplugged.
            CDevNode node(candidate.csDeviceID.GetString(), FALSE, FALSE, NULL);
            if (node.IsValid() && node.IsDeviceInstalled(TRUE)) {
                kAccepted.AddTail(candidate);
                _log.Line("Adding kDeviceInstallHistory(UNINSTALL_FROM_UNPLUGGED) = %s", candidate.csDeviceID.GetString());
            }
        }
    }
    if (kAccepted.IsEmpty() &&
        (m_pSetupParms->dwSetupConfig & (NORMAL_PREINSTALL_UNINSTALL | FORCE_PREINSTALL_UNINSTALL))) {
        for (POSITION pos = kCandidates.GetHeadPosition(); pos != NULL;) {
            const _DEVICE_INSTALL_HISTORY_DATA& candidate = kCandidates.GetNext(pos);
            kAccepted.AddTail(candidate);
            _log.Line("Adding kDeviceInstallHistory(UNINSTALL_FROM_PREINSTALL) = %s", candidate.csDeviceID.GetString());
        }
    }
    _log.Exit("CPrepareUninstall::AcceptUninstallCandidates : %d accepted", kAccepted.GetCount());
}

void CPrepareUninstall::AdjustUninstallFlags(DEVICE_DATA_LIST* pList)
{
    LOG_SCOPE("CPrepareUninstall::AdjustUninstallFlags");
    // Package-only records are set aside only beside a real device. When there is none they are
    // what the uninstall removes, and they keep their status.
    if (!HasStatus(*pList, UNINSTALL_STATUS_INSTALLED) && !HasStatus(*pList, UNINSTALL_STATUS_UNPLUGGED))
        return;
    for (POSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA& device = pList->GetNext(pos);
        if (device.SetupStatus == UNINSTALL_STATUS_PACKAGE_ONLY) {
            device.SetupStatus = UNINSTALL_STATUS_DEMOTED;
            _log.Line("%s of %s: package only beside a device, left out", device.csBusTypeAndDeviceID.GetString(),
                      device.csEnumFileName.GetString());
        }
    }
}

void CPrepareUninstall::PruneDeviceList(DEVICE_DATA_LIST* pList)
{
    LOG_SCOPE("CPrepareUninstall::PruneDeviceList : %d entries", pList->GetCount());
    if (HasStatus(*pList, UNINSTALL_STATUS_UNPLUGGED)) {
        // Has to be asked before KeepOnly, which would drop the plugged-in entries that the test
        // looks for.
        if (PluggedInDeviceSharesInf(*pList)) {
            _log.Line("A plugged-in device uses the INF of an unplugged one: the plugged-in devices are removed");
            KeepOnly(*pList, UNINSTALL_STATUS_INSTALLED);
        } else {
            _log.Line("Unplugged devices found: only they are removed");
            KeepOnly(*pList, UNINSTALL_STATUS_UNPLUGGED);
        }
    } else if (HasStatus(*pList, UNINSTALL_STATUS_PACKAGE_ONLY)) {
        CStringList cslSeen;
        for (POSITION pos = pList->GetHeadPosition(); pos != NULL;) {
            POSITION current = pos;
            const _DEVICE_DATA& device = pList->GetNext(pos);
            BOOL bSeen = FALSE;
            for (POSITION seen = cslSeen.GetHeadPosition(); seen != NULL && !bSeen;)
                bSeen = cslSeen.GetNext(seen).Compare(device.csEnumFileName.GetString()) == 0;
            // Removing one INF removes its package, so one entry per INF is enough. If three model
            // IDs of OEM7.INF are listed, the first stays and the other two go.
            if (bSeen) {
                _log.Line("%s: its INF is removed with an earlier entry", device.csBusTypeAndDeviceID.GetString());
                pList->RemoveAt(current);
            } else {
                cslSeen.AddTail(device.csEnumFileName);
            }
        }
    }
    _log.Exit("CPrepareUninstall::PruneDeviceList : %d entries", pList->GetCount());
}
