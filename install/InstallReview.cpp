// The review of what a run did to its devices.
#include "install/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"

BOOL CInstall::TestIfUninstalledSuccessfull(const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CInstall :: TestIfUninstalledSuccessfull");
    _log.Detail("csBusTypeAndDeviceID = %s, csDeviceDesc = %s", DeviceData.csBusTypeAndDeviceID.GetString(),
                DeviceData.csDeviceDesc.GetString());
    BOOL bRetVal = TRUE;
    CDevNode node;
    CString csDesc;
    if (node.FindDevice(DeviceData.csBusTypeAndDeviceID.GetString(), FALSE, TRUE, NULL) && node.IsDeviceInstalled(TRUE) &&
        node.GetDeviceDesc(csDesc) && csDesc.CompareNoCase(DeviceData.csDeviceDesc.GetString()) == 0)
        bRetVal = FALSE;
    _log.Exit("CInstall :: TestIfUninstalledSuccessfull : bRetVal = %d", bRetVal);
    return bRetVal;
}

// The completion review is not part of this build yet.
BOOL CInstall::ReviewInstallCompletionStatus()
{
    return NotInThisBuild("ReviewInstallCompletionStatus");
}
