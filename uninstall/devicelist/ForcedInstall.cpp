// CPrepareUninstall: the forced-install fallback. A driver can be forced onto a device whose
// hardware ID its INF does not list; when nothing else was selected, the first present device of
// the entry's class whose description holds the entry's and whose driver comes from the entry's
// INF takes the entry (a description alone could name another product's device).
#include "uninstall/devicelist/CPrepareUninstall.h"

#include "device/CDynamicApi.h"
#include "device/devnode/CDevNode.h"
#include "device/devnode/DeviceListWalk.h"
#include "foundation/log/LogScope.h"

namespace {

// The device's driver was installed from the INF: its driver key's "InfPath" (the INF folder's
// file name) is the INF's file name.
BOOL IsDriverFromInf(CDevNode& node, const CString& csInf)
{
    CString csInfPath;
    if (node.GetDevRegValueString("InfPath", csInfPath) == 0 || csInfPath.IsEmpty())
        return FALSE;
    const CString csName = csInf.Mid(csInf.ReverseFind('\\') + 1);
    return csInfPath.Mid(csInfPath.ReverseFind('\\') + 1).CompareNoCase(csName) == 0;
}

} // namespace

BOOL CPrepareUninstall::GetForcedInstallParms(DEVICE_DATA_LIST* pCollected, DEVICE_DATA_LIST* pOut)
{
    LOG_SCOPE("CPrepareUninstall::GetForcedInstallParms");
    for (POSITION pos = pCollected->GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA device = pCollected->GetNext(pos);
        if (IsForcedInstalledDeviceExist(&device)) {
            pOut->AddTail(device);
            _log.Exit("CPrepareUninstall::GetForcedInstallParms : %s", device.csBusTypeAndDeviceID.GetString());
            return TRUE;
        }
    }
    _log.Exit("CPrepareUninstall::GetForcedInstallParms : none");
    return FALSE;
}

BOOL CPrepareUninstall::IsForcedInstalledDeviceExist(_DEVICE_DATA* pD)
{
    LOG_SCOPE("CPrepareUninstall::IsForcedInstalledDeviceExist : csClassType = %s, csDeviceDesc = %s",
              pD->csClassType.GetString(), pD->csDeviceDesc.GetString());
    CDynamicApi* pApi = GetDynamicApi();
    GUID classGuid;
    DWORD dwRequired = 0;
    if (!pApi->KSetupDiClassGuidsFromName(pD->csClassType.GetString(), &classGuid, 1, &dwRequired) || dwRequired == 0) {
        _log.Exit("CPrepareUninstall::IsForcedInstalledDeviceExist : no class GUID");
        return FALSE;
    }
    HDEVINFO hDevInfo = pApi->KSetupDiGetClassDevs(&classGuid, NULL, NULL, DIGCF_PRESENT);
    if (!IsDeviceListHandle(hDevInfo)) {
        _log.Exit("CPrepareUninstall::IsForcedInstalledDeviceExist : no device list");
        return FALSE;
    }
    CString csWanted = pD->csDeviceDesc;
    csWanted.MakeUpper();
    CString csFirstID;
    SP_DEVINFO_DATA data;
    WalkDeviceList(hDevInfo, &data, [&](SP_DEVINFO_DATA& element) {
        CDevNode node(hDevInfo, &element);
        CString csDesc;
        CStringList cslIDs;
        if (!node.IsValid() || !node.GetDeviceDesc(csDesc) || csDesc.MakeUpper().Find(csWanted.GetString()) < 0 ||
            node.GetHardwareIDList(&cslIDs) == 0 || cslIDs.GetHead().Find('\\') < 0)
            return false;
        if (!IsDriverFromInf(node, pD->csEnumFileName)) {
            _log.Line("%s : its driver is not from %s, passed over", cslIDs.GetHead().GetString(),
                      pD->csEnumFileName.GetString());
            return false;
        }
        csFirstID = cslIDs.GetHead();
        return true;
    });
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
    if (csFirstID.IsEmpty()) {
        _log.Exit("CPrepareUninstall::IsForcedInstalledDeviceExist : bRetVal = 0");
        return FALSE;
    }
    int iSlash = csFirstID.Find('\\');
    pD->csBusTypeAndDeviceID = csFirstID;
    pD->csBusType = csFirstID.Left(iSlash);
    pD->csDeviceID = csFirstID.Mid(iSlash + 1);
    pD->SetupStatus = GetUninstallSetupStatus(pD->csEnumFileName, pD->csClassType, pD->csBusType, pD->csDeviceID);
    _log.Exit("CPrepareUninstall::IsForcedInstalledDeviceExist : %s", csFirstID.GetString());
    return TRUE;
}
