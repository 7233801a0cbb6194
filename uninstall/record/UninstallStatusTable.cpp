// The uninstall's status table for the progress dialog.
#include "uninstall/record/UninstallStatusTable.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"

namespace {

// The only class a DCH uninstall reports.
#define DCH_REPORTED_CLASS "MEDIA"

// The first forced friendly name of the list, in list order; empty when none is set.
CString GetForcedName(const DEVICE_DATA_LIST& kDeviceDataList)
{
    for (POSITION pos = kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
        const _DEVICE_DATA& DeviceData = kDeviceDataList.GetNext(pos);
        if (!DeviceData.csForcedUninstallFriendlyName.IsEmpty())
            return DeviceData.csForcedUninstallFriendlyName;
    }
    return CString();
}

} // namespace

BOOL FillUninstallStatusTable(DWORD eUninstallInfo, DEVICE_INSTALL_INFO* pInfo,
                              const DEVICE_DATA_LIST& kDeviceDataList, const SETUP_PARMS* pSetupParms,
                              const UNINSTALLED_TEST& fnUninstalled)
{
    LOG_SCOPE("CUninstall :: GetUninstallInfo : eUninstallInfo = %lX", eUninstallInfo);
    pInfo->dwCnt = 0;
    BOOL bOverflowLogged = FALSE;
    // A row, unless the table is full (then the first refused name is logged, the rest only counted).
    auto Append = [&](LPCSTR pszDesc, DWORD eStatus) {
        if (pInfo->dwCnt == DEVICE_STATUS_MAX_ENTRIES) {
            if (!bOverflowLogged)
                _log.Failure("the status table holds %lu rows; left out from here on: %s", DEVICE_STATUS_MAX_ENTRIES, pszDesc);
            bOverflowLogged = TRUE;
            return;
        }
        DEVICE_INSTALL_ENTRY& entry = pInfo->Entries[pInfo->dwCnt++];
        lstrcpynA(entry.szDeviceDesc, pszDesc, DEVICE_STATUS_DESC_SIZE);
        entry.eDeviceStatus = eStatus;
    };

    if (eUninstallInfo == DEVICE_INFO_BEFORE_REMOVAL || eUninstallInfo == DEVICE_INFO_AFTER_REMOVAL) {
        const CString csForcedName = GetForcedName(kDeviceDataList);
        const BOOL bDCH = (pSetupParms->dwMode & UNINSTALL_DCH_MODE) != 0;
        for (POSITION pos = kDeviceDataList.GetHeadPosition(); pos != nullptr;) {
            const _DEVICE_DATA& DeviceData = kDeviceDataList.GetNext(pos);
            if (bDCH && DeviceData.csClassType.CompareNoCase(DCH_REPORTED_CLASS) != 0)
                continue;
            if (!IsSetupStatusOnSystem(DeviceData.SetupStatus))
                continue;
            // The name as the table holds it, so that two names it cannot tell apart make one row.
            char szDesc[DEVICE_STATUS_DESC_SIZE];
            lstrcpynA(szDesc, (!csForcedName.IsEmpty() ? csForcedName : DeviceData.csDeviceDesc).GetString(),
                      DEVICE_STATUS_DESC_SIZE);
            DWORD n = 0;
            while (n < pInfo->dwCnt && lstrcmpiA(pInfo->Entries[n].szDeviceDesc, szDesc) != 0)
                ++n;
            const BOOL bReported = n < pInfo->dwCnt;
            if (eUninstallInfo == DEVICE_INFO_BEFORE_REMOVAL) {
                if (!bReported)
                    Append(szDesc, DEVICE_STATUS_INSTALLED_BEFORE_REMOVAL);
            } else {
                const BOOL bRemoved = fnUninstalled(DeviceData);
                if (!bReported)
                    Append(szDesc, bRemoved ? DEVICE_STATUS_REMOVED : DEVICE_STATUS_STILL_INSTALLED);
                else if (bRemoved)
                    pInfo->Entries[n].eDeviceStatus = DEVICE_STATUS_REMOVED;
            }
            // A name left out of a full table shows status 0.
            _log.Line("dwCnt = %lu, szDeviceDesc = %s, eDeviceStatus = %lu", pInfo->dwCnt, szDesc,
                      n < pInfo->dwCnt ? pInfo->Entries[n].eDeviceStatus : 0UL);
        }
    }

    if (pSetupParms->dwSetupConfig & ALT_UNINSTALLER) {
        Append(pSetupParms->sAltUninstallerFileParms.csAltUninstallerFriendlyName.GetString(),
               eUninstallInfo == DEVICE_INFO_BEFORE_REMOVAL ? DEVICE_STATUS_INSTALLED_BEFORE_REMOVAL : DEVICE_STATUS_REMOVED);
    }
    _log.Exit("CUninstall :: GetUninstallInfo : dwCnt = %lu", pInfo->dwCnt);
    return TRUE;
}
