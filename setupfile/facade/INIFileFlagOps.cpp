// The start of the flags operations from the engines' device lists. This source file never logs.
#include "setupfile/facade/INIFileFlagOps.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/SetupBits.h"
#include "setupfile/facade/CINIFile.h"
#include "setupfile/files/FileDirectiveCodes.h"

// Looks the status up in a small table and takes the column for the moment asked for. A status
// without a row keeps COINST_STATUS_NONE, so callers get a defined value for it.
DWORD CINIFileFlagOps::ConvertSetupStatusToCoinstStatus(DWORD dwSetupStatus, BOOL bPostCase)
{
    LOG_SCOPE("CINIFileFlagOps::ConvertSetupStatusToCoinstStatus : dwSetupStatus = %lu", dwSetupStatus);
    struct STATUS_MOMENTS {
        DWORD dwSetupStatus;
        DWORD dwBefore;
        DWORD dwAfter;
    };
    // The UPGRADED and INSTALLED rows have no moment before the work: SETUP_STATUS_INSTALLED gives
    // COINST_STATUS_NONE with bPostCase 0 and COINST_STATUS_POST_INSTALL with 1.
    static const STATUS_MOMENTS kMoments[] = {
        {SETUP_STATUS_UPGRADE_PENDING, COINST_STATUS_PRE_UPGRADE, COINST_STATUS_POST_UPGRADE},
        {SETUP_STATUS_UPGRADED, COINST_STATUS_NONE, COINST_STATUS_POST_UPGRADE},
        {SETUP_STATUS_INSTALL_PENDING, COINST_STATUS_PRE_INSTALL, COINST_STATUS_POST_INSTALL},
        {SETUP_STATUS_INSTALLED, COINST_STATUS_NONE, COINST_STATUS_POST_INSTALL},
        {UNINSTALL_STATUS_INSTALLED, COINST_STATUS_PRE_UNINSTALL, COINST_STATUS_POST_UNINSTALL},
    };
    DWORD dwRetVal = COINST_STATUS_NONE;
    for (const STATUS_MOMENTS& moments : kMoments) {
        if (moments.dwSetupStatus == dwSetupStatus) {
            dwRetVal = bPostCase ? moments.dwAfter : moments.dwBefore;
        }
    }
    _log.Exit("CINIFileFlagOps::ConvertSetupStatusToCoinstStatus : dwRetVal = %lu", dwRetVal);
    return dwRetVal;
}

DWORD CINIFileFlagOps::ProcessFlagsOpsINIFile(SETUP_PARMS* pSetupParms, CList<_DEVICE_DATA>* pDeviceList,
                                              BOOL bPostCase)
{
    LOG_SCOPE("CINIFileFlagOps::ProcessFlagsOpsINIFile : bPostCase = %d", bPostCase);
    // Built without parameters, which is enough because the call below passes pSetupParms itself.
    CINIFile iniFile;
    _DEVICE_DATA device;
    for (POSITION pos = pDeviceList->GetHeadPosition(); pos != NULL;) {
        device = pDeviceList->GetNext(pos);
        const DWORD dwCoinstStatus = ConvertSetupStatusToCoinstStatus(device.SetupStatus, bPostCase);
        // The break ends the walk at the first device, so a list headed by
        // SETUP_STATUS_UPGRADE_PENDING runs once with COINST_STATUS_PRE_UPGRADE when bPostCase is
        // 0, whatever follows it. The call is made for COINST_STATUS_NONE too; an empty list
        // starts nothing.
        if ((pSetupParms->dwMode & APP_MODE) != 0) {
            iniFile.ProcessFlagsOpsINIFile(pSetupParms, pSetupParms->csPNPIDFromRQI, dwCoinstStatus);
            break;
        }
    }
    return 0;
}
