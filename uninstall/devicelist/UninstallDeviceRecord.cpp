// CPrepareUninstall: the device record of an accepted candidate and its uninstall status.
#include "uninstall/devicelist/CPrepareUninstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "device/swdevice/SoftwareDevice.h"
#include "foundation/log/LogScope.h"

namespace {

// The in-box modem INFs: Windows' own, never removed by an uninstall.
const char* const kInboxModemInfs[] = {"WDMMDMPC.INF", "MDMRPCI.INF", "MDMRPCIW.INF",
                                       "MDMGEN.INF",   "MDMQVSFT.INF", "MDMQVSF2.INF"};


// The bus before the first backslash and the device ID after it, both trimmed; "UNKNOWN" and the
// whole ID when there is none.
void SplitHardwareID(const CString& csID, CString& csBusType, CString& csDeviceID)
{
    // "PCI\VEN_1234&DEV_5678" gives "PCI" and "VEN_1234&DEV_5678". Only the first backslash
    // splits, so later ones stay in the device ID.
    int iSlash = csID.Find('\\');
    if (iSlash < 0) {
        csBusType = DEVICE_DATA_UNKNOWN_BUS;
        csDeviceID = csID;
    } else {
        csBusType = csID.Left(iSlash);
        csDeviceID = csID.Mid(iSlash + 1);
    }
    csBusType.Trim();
    csDeviceID.Trim();
}

} // namespace

// The record is built in a local and appended as the last step, so each early return leaves pList
// as it was. The status is worked out before the bus filter and the modem test, which only decide
// whether the record is kept.
void CPrepareUninstall::CollectUninstallDeviceInfo(const _DEVICE_INSTALL_HISTORY_DATA& candidate,
                                                   DEVICE_DATA_LIST* pList)
{
    LOG_SCOPE("CPrepareUninstall::CollectUninstallDeviceInfo : csDeviceID = %s, csINFName = %s",
              candidate.csDeviceID.GetString(), candidate.csINFName.GetString());
    CInf inf;
    char szClass[INF_FIELD_SIZE] = {};
    if (!inf.Initialize(candidate.csINFName.GetString(), TRUE) ||
        !inf.GetKeyValueEx("Version", "Class", szClass, 1, TRUE) || szClass[0] == '\0') {
        _log.Line("No record: %s does not open or has no class", candidate.csINFName.GetString());
        return;
    }
    _DEVICE_DATA device;
    device.csClassType = szClass;
    // On success the key of the model line becomes the description. The ID of a package-only
    // candidate is in no model section, so the class takes the place of the description there.
    if (!inf.GetModelKeyForHardwareID(candidate.csDeviceID, device.csDeviceDesc)) {
        if (!(candidate.dwUninstallFlags & UNINSTALL_FLAGS_PACKAGE_ONLY)) {
            _log.Line("No record: no model line of %s starts with %s", candidate.csINFName.GetString(),
                      candidate.csDeviceID.GetString());
            return;
        }
        device.csDeviceDesc = device.csClassType;
    }
    device.csBusTypeAndDeviceID = candidate.csDeviceID;
    device.dwOrder = static_cast<LONG>(candidate.dwOrder);
    device.dwUninstallFlags = candidate.dwUninstallFlags;
    SplitHardwareID(candidate.csDeviceID, device.csBusType, device.csDeviceID);
    // Has to come before the status and the bus filter, as both use csBusType.
    // csBusTypeAndDeviceID keeps the candidate's ID unchanged.
    if (CSoftwareDevice().IsRootEnumSoftwareDevice(&device))
        device.csBusType = SWDEVICE_ENUMERATOR;
    device.csEnumFileName = candidate.csINFName;
    device.SetupStatus = GetUninstallSetupStatus(device.csEnumFileName, device.csClassType, device.csBusType,
                                                 device.csDeviceID);

    const CString csBusFilter = m_pSetupParms != NULL ? m_pSetupParms->csUninstallBusType : CString(UNINSTALL_ALL);
    // The filter is compared with the bus settled above: "USB" drops a record whose bus is "PCI",
    // while "ALL" lets both through. Without setup parameters the filter is "ALL".
    if (csBusFilter.CompareNoCase(device.csBusType.GetString()) != 0 && csBusFilter.CompareNoCase(UNINSTALL_ALL) != 0) {
        _log.Line("No record: bus %s does not pass the bus filter %s", device.csBusType.GetString(),
                  csBusFilter.GetString());
        return;
    }
    if (!IsValidEnumINF(device.csEnumFileName)) {
        _log.Line("No record: %s is an in-box modem INF", device.csEnumFileName.GetString());
        return;
    }
    GetUninstallerFileName(&device);

    inf.GetDriverVer(device.DriverVer.dwVersion);
    // DriverVer is what the INF would install and CurrentDriverVer is what the present device
    // runs. If no present device is found, the latter keeps its initial value.
    CDevNode node(device.csDeviceID.GetString(), TRUE, TRUE, NULL);
    if (node.IsValid())
        node.GetDriverVersion(device.CurrentDriverVer.dwVersion);

    device.dwExtensionCount = 0;
    if (device.csClassType.CompareNoCase(UNINSTALL_CLASS_EXTENSION) == 0) {
        // An extension gives up the order of its candidate. At 1000, or 10000 once component INFs
        // are found, it sorts ahead of the devices at 100, so extensions are removed before the
        // devices they extend.
        device.dwOrder = UNINSTALL_ORDER_EXTENSION;
        DWORD dwCount = FindExtentionDeviceInfo(device.csEnumFileName, device.csBusTypeAndDeviceID, &device);
        if (dwCount != 0) {
            device.dwExtensionCount = dwCount;
            device.dwOrder = UNINSTALL_ORDER_EXTENSION_COMPONENTS;
        }
    }
    pList->AddTail(device);
    _log.Line("Adding Device...%s", device.csDeviceID.GetString());
}

// The tests run from strongest to weakest and the first that holds decides. A present device
// counts as installed even if the INF does not list it. The later test without the presence limit
// can only find a device that is not present, because the first one has already failed.
DWORD CPrepareUninstall::GetUninstallSetupStatus(const CString& csEnumFileName, const CString& csClassType,
                                                 const CString& csBusType, const CString& csDeviceID)
{
    LOG_SCOPE("CPrepareUninstall::GetUninstallSetupStatus : csEnumFileName = %s, csBusType = %s, csDeviceID = %s",
              csEnumFileName.GetString(), csBusType.GetString(), csDeviceID.GetString());
    // Rebuilt from the split parts, so a changed bus takes effect. An ID without a backslash
    // becomes "UNKNOWN\" plus the ID.
    const CString csID = csBusType + "\\" + csDeviceID;
    DWORD eRetVal;
    if (TestIfInstalled(csClassType, csID, TRUE))
        eRetVal = UNINSTALL_STATUS_INSTALLED;
    else if (!IsINFPresent(csEnumFileName, csBusType, csDeviceID))
        eRetVal = UNINSTALL_STATUS_NOTHING;
    else if (TestIfInstalled(csClassType, csID, FALSE))
        eRetVal = UNINSTALL_STATUS_UNPLUGGED;
    else
        eRetVal = UNINSTALL_STATUS_PACKAGE_ONLY;
    _log.Line("CPrepareUninstall :: GetUninstallSetupStatus : eRetVal = %lu", eRetVal);
    return eRetVal;
}

// The file being there is not enough: it must open and also have a model line for the hardware ID.
BOOL CPrepareUninstall::IsINFPresent(const CString& csEnumFileName, const CString& csBusType,
                                     const CString& csDeviceID)
{
    CInf inf;
    CString csKey;
    return inf.Initialize(csEnumFileName.GetString(), TRUE) &&
           inf.GetModelKeyForHardwareID(csBusType + "\\" + csDeviceID, csKey);
}

BOOL CPrepareUninstall::IsValidEnumINF(const CString& csEnumFile)
{
    CString csUpper = csEnumFile;
    csUpper.MakeUpper();
    for (const char* pszModemInf : kInboxModemInfs) {
        // Find looks anywhere in the upper-case text, so a full path needs no splitting:
        // C:\WINDOWS\INF\MDMGEN.INF contains "MDMGEN.INF" and is refused.
        if (csUpper.Find(pszModemInf) >= 0)
            return FALSE;
    }
    return TRUE;
}
