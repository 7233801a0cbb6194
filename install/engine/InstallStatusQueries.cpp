// What the progress dialog asks the install engine between its steps: the status table of the
// run's devices, whether one of them already has a driver of its maker, and the first device's ID.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"

#include <cstring>

// Fills the table with one row per distinct description, merging devices that share one. It reads
// m_pSetupParms without a test in the before-install query, so Initialize must have run first.
void CInstall::GetInstallInfo(DWORD eInstallInfo, DEVICE_INSTALL_INFO* pInfo)
{
    LOG_SCOPE("CInstall :: GetInstallInfo : eInstallInfo = %lX", eInstallInfo);
    // Zeroing sets dwCnt to 0, which the search for an existing row relies on, and gives each new
    // row a status of 0 to start from.
    std::memset(pInfo, 0, sizeof(*pInfo));
    // Writes row n but leaves dwCnt alone: the caller raises the count first and keeps n below
    // DEVICE_STATUS_MAX_ENTRIES. lstrcpynA cuts a long description to fit and still terminates it.
    auto Take = [&](DWORD n, const CString& csDesc, DWORD eStatus) {
        DEVICE_INSTALL_ENTRY& entry = pInfo->Entries[n];
        lstrcpynA(entry.szDeviceDesc, csDesc.GetString(), DEVICE_STATUS_DESC_SIZE);
        entry.eDeviceStatus = eStatus;
        _log.Detail("dwCnt = %lu, szDeviceDesc = %s, eDeviceStatus = %lu", pInfo->dwCnt, entry.szDeviceDesc, eStatus);
    };

    // A friendly name stands for the whole run in a single row. With three devices of which one is
    // an upgrade, that row reads DEVICE_STATUS_UPGRADE.
    if (eInstallInfo == DEVICE_INFO_BEFORE_INSTALL && !m_pSetupParms->csFriendlyName.IsEmpty()) {
        DWORD eStatus = DEVICE_STATUS_NEW_INSTALL;
        for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;)
            if (m_kDeviceDataList.GetNext(pos).SetupStatus == DEVICE_INSTALLED_UPGRADE)
                eStatus = DEVICE_STATUS_UPGRADE;
        pInfo->dwCnt = 1;
        Take(0, m_pSetupParms->csFriendlyName, eStatus);
        return;
    }
    // An empty list after an install is reported as one failed row without a description, not as
    // an empty table.
    if (eInstallInfo == DEVICE_INFO_AFTER_INSTALL && m_kDeviceDataList.IsEmpty()) {
        pInfo->dwCnt = 1;
        Take(0, CString(), DEVICE_STATUS_INSTALL_FAILED);
        return;
    }

    BOOL bOverflowLogged = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& DeviceData = m_kDeviceDataList.GetNext(pos);
        // A record with this status adds no row and leaves the status of a row sharing its
        // description unchanged.
        if (eInstallInfo == DEVICE_INFO_AFTER_INSTALL && DeviceData.SetupStatus == DEVICE_INSTALL_FAILED)
            continue;
        // The table's text of the description, as it is compared and shown.
        char szDesc[DEVICE_STATUS_DESC_SIZE];
        // The search compares the shortened text because the rows hold it shortened. With the full
        // text, an overlong description would never match its own row and would be listed again.
        lstrcpynA(szDesc, DeviceData.csDeviceDesc.GetString(), DEVICE_STATUS_DESC_SIZE);
        DWORD n = 0;
        while (n < pInfo->dwCnt && std::strcmp(pInfo->Entries[n].szDeviceDesc, szDesc) != 0)
            ++n;
        if (n == pInfo->dwCnt) {
            // A full table turns away only new descriptions; later devices whose description is
            // already listed still update their row. The failure is logged once per call.
            if (pInfo->dwCnt == DEVICE_STATUS_MAX_ENTRIES) {
                if (!bOverflowLogged)
                    _log.Failure("the status table is full; not shown: %s", szDesc);
                bOverflowLogged = TRUE;
                continue;
            }
            ++pInfo->dwCnt;
        }
        DWORD eStatus = pInfo->Entries[n].eDeviceStatus;
        // Upgrade wins whatever the order: new, upgrade, new under one description ends as
        // DEVICE_STATUS_UPGRADE.
        if (eInstallInfo == DEVICE_INFO_BEFORE_INSTALL) {
            if (eStatus != DEVICE_STATUS_UPGRADE)
                eStatus = DeviceData.SetupStatus == DEVICE_INSTALLED_UPGRADE ? DEVICE_STATUS_UPGRADE
                                                                             : DEVICE_STATUS_NEW_INSTALL;
        } else if (eInstallInfo == DEVICE_INFO_AFTER_INSTALL) {
            // One installed device is enough for the row: a later one with the same description
            // cannot turn it back to failed.
            if (eStatus != DEVICE_STATUS_INSTALLED)
                eStatus = DeviceData.SetupStatus == DEVICE_INSTALLED_BY_RUN ||
                                  DeviceData.SetupStatus == DEVICE_NEW_INSTALLED
                              ? DEVICE_STATUS_INSTALLED
                              : DEVICE_STATUS_INSTALL_FAILED;
        } else if (eInstallInfo == DEVICE_INFO_AFTER_REMOVAL) {
            eStatus = TestIfUninstalledSuccessfull(DeviceData) ? DEVICE_STATUS_REMOVED : DEVICE_STATUS_STILL_INSTALLED;
        }
        Take(n, DeviceData.csDeviceDesc, eStatus);
    }
}

// Stops at the first device that settles the answer as TRUE; an empty list gives FALSE.
BOOL CInstall::GetIsDeviceInstalled()
{
    LOG_SCOPE("CInstall :: GetIsDeviceInstalled");
    BOOL bRetVal = FALSE;
    const DWORD ePreInstallMode = m_pSetupParms->ePreInstallMode;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != nullptr && !bRetVal;) {
        const _DEVICE_DATA& DeviceData = m_kDeviceDataList.GetNext(pos);
        if (DeviceData.SetupStatus == DEVICE_INSTALLED_UPGRADE) {
            CDevNode node;
            CString csProvider;
            // A device that is not found, a provider that is unreadable or empty, and Microsoft in
            // any letter case all leave the answer FALSE, and the loop goes on.
            if (node.FindDevice(DeviceData.csDeviceID.GetString(), FALSE, TRUE, NULL) &&
                node.GetDevRegValueString("ProviderName", csProvider) > 0 && csProvider.CompareNoCase("Microsoft") != 0)
                bRetVal = TRUE;
        } else if (ePreInstallMode >= PREINSTALL_NORMAL && ePreInstallMode <= PREINSTALL_FORCED_CONTINUED &&
                   DeviceData.SetupStatus == DEVICE_UNPLUGGED_UPGRADE) {
            // No driver key is read here: within this range of pre-install modes the record's
            // status alone decides.
            bRetVal = TRUE;
        }
    }
    _log.Exit("CInstall :: GetIsDeviceInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Takes the list's first record whatever its status. On an empty list csDeviceID keeps the
// caller's value, so the result must be checked before using it.
BOOL CInstall::GetPluggedInDeviceDeviceID(CString& csDeviceID)
{
    LOG_SCOPE("CInstall :: GetPluggedInDeviceDeviceID");
    if (m_kDeviceDataList.IsEmpty())
        return FALSE;
    csDeviceID = m_kDeviceDataList.GetHead().csDeviceID;
    _log.Exit("CInstall :: GetPluggedInDeviceDeviceID : csDeviceID = %s", csDeviceID.GetString());
    return TRUE;
}
