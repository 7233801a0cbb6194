// The "-RUNFROMTEMP" switch of the bound Add/Remove entries: their uninstall command must start the
// installed program in place, not a copy from the temporary folder.
#include "setupfile/facade/CINIFile.h"

#include "device/devnode/CDevNode.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"

// Takes the switch text out of the uninstall commands of the entries that belong to one present
// device. The device ID is turned into the device's driver key path, and an entry belongs to the
// device when its device value equals that path in any letter case. This overload works on one
// uninstall root, and the one below runs it on both roots and joins the results. TRUE means at
// least one command was written back, so FALSE covers an absent device, no matching entry and a
// failed write alike.
BOOL CINIFile::DoUninstallStringWA(const CString& csDeviceID, LPCSTR pszRegUninstallPath)
{
    LOG_SCOPE("CINIFile::DoUninstallStringWA");
    _log.Line("csDeviceID = %s, pszRegUninstallPath = %s", csDeviceID.GetString(), pszRegUninstallPath);
    CDevNode device;
    CString csDriverPath;
    // An empty driver path is refused as well, since it would equal an empty device value.
    if (!device.FindDevice(csDeviceID, TRUE, TRUE, NULL) || !device.GetDriverKey(csDriverPath) ||
        csDriverPath.IsEmpty()) {
        _log.Exit("CINIFile::DoUninstallStringWA : no present device, bRetVal = 0");
        return FALSE;
    }
    _log.Line("szDriverPath = %s", csDriverPath.GetString());
    BOOL bRetVal = FALSE;
    // Both roots in the system's view: in the program's own view both paths would name the same key.
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CStringList cslEntries;
    registry.GetSubKeyList(pszRegUninstallPath, cslEntries);
    for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csKey = CString(pszRegUninstallPath) + "\\" + cslEntries.GetNext(pos);
        CString csDevice, csCommand;
        // The command is read only once the device matches; an entry lacking either value is
        // passed over unchanged.
        if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_DEVICE, UNINSTALL_DEVICE_SIZE, csDevice) ||
            csDevice.CompareNoCase(csDriverPath) != 0 ||
            !registry.ReadBoundedString(csKey, UNINSTALL_VALUE_STRING, UNINSTALL_STRING_SIZE, csCommand))
            continue;
        // The search runs on an upper-case copy, so the command keeps its own case and nSwitch is
        // valid in both.
        CString csUpper(csCommand);
        csUpper.MakeUpper();
        const int nSwitch = csUpper.Find(UNINSTALL_RUNFROMTEMP_TEXT);
        if (nSwitch < 0)
            continue;
        _log.Line("Before : %s", csCommand.GetString());
        // The size less one leaves out the terminating zero. With 12 characters found at 6,
        // characters 0 to 5 and those from 18 on are kept.
        const int nLength = static_cast<int>(sizeof(UNINSTALL_RUNFROMTEMP_TEXT) - 1);
        const CString csFixed = csCommand.Left(nSwitch) + csCommand.Mid(nSwitch + nLength);
        _log.Line("After  : %s", csFixed.GetString());
        if (registry.WriteString(csKey, UNINSTALL_VALUE_STRING, csFixed))
            bRetVal = TRUE;
    }
    _log.Exit("CINIFile::DoUninstallStringWA : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CINIFile::DoUninstallStringWA(const CString& csDeviceID)
{
    LOG_SCOPE("CINIFile::DoUninstallStringWA : csDeviceID = %s", csDeviceID.GetString());
    BOOL bRetVal = DoUninstallStringWA(csDeviceID, APPSYNC_UNINSTALL_ROOT);
    // A separate call, because joining both with || would skip this root after a success in the
    // first.
    if (DoUninstallStringWA(csDeviceID, APPSYNC_UNINSTALL_ROOT_WOW64))
        bRetVal = TRUE;
    _log.Exit("CINIFile::DoUninstallStringWA : bRetVal = %d", bRetVal);
    return bRetVal;
}
