// The setup INI files' [DEVICE<n>] data of the present devices: which devices the package's setup
// INI files define, and the install data of those that are present.
#include "install/prepare/CPrepareInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/ParentPaths.h"
#include "setupfile/deviceini/DeviceWorkFiles.h"
#include "setupfile/facade/CINIFile.h"

namespace {

// Gathers the install data of devices that setup INI files define and whose hardware is present.
// GetDeviceINIBasedInstallParms picks the folders and runs GetDeviceINIBasedInstallParms1 on each;
// that one takes the defined IDs from CINIFile, asks TestIfHardwareExist about each, and appends a
// record to the caller's list when the lookup succeeds. Both store m_pSetupParms first, because
// TestIfHardwareExist takes its setup flags from that member.
void LogDeviceINIInstallData(CLogScope& log, const _DEVICE_INI_INSTALL_DATA& data)
{
    log.Line("DeviceINIInstallData.csDeviceID = %s", data.csDeviceID.GetString());
    log.Line("DeviceINIInstallData.csCabFileName = %s", data.csCabFileName.GetString());
    log.Line("DeviceINIInstallData.csCabFileDestPath = %s", data.csCabFileDestPath.GetString());
    log.Line("DeviceINIInstallData.csHomolFileName = %s", data.csHomolFileName.GetString());
    log.Line("DeviceINIInstallData.csNWInstallSetupExe = %s", data.csNWInstallSetupExe.GetString());
    log.Line("DeviceINIInstallData.csOCPInstallSetupExe = %s", data.csOCPInstallSetupExe.GetString());
    log.Line("DeviceINIInstallData.csInstallAppFile = %s", data.csInstallAppFile.GetString());
}

} // namespace

int CPrepareInstall::GetParentPaths(const CString& csParentPath, CStringList* pcslParentPath)
{
    return ::GetParentPaths(csParentPath, pcslParentPath);
}

DWORD CPrepareInstall::GetDeviceINIBasedInstallParms(SETUP_PARMS* pSetupParms, DEVICE_INI_INSTALL_DATA_LIST* pList)
{
    LOG_SCOPE("CPrepareInstall::GetDeviceINIBasedInstallParms");
    m_pSetupParms = pSetupParms;
    DWORD dwRetVal = 0;
    // The parents' setup INI files when the run names parent folders; "," alone names none, and the
    // setup folder's own are read.
    CStringList cslParentPaths;
    if (GetParentPaths(pSetupParms->csParentFilePath, &cslParentPaths) > 0) {
        for (POSITION pos = cslParentPaths.GetHeadPosition(); pos != NULL;) {
            if (GetDeviceINIBasedInstallParms1(cslParentPaths.GetNext(pos), pSetupParms, pList) != 0) {
                // With parent folders, any nonzero folder result is folded into a plain 1; the
                // single-folder branch below hands the DEVICE_INI_ bits through unchanged.
                dwRetVal = 1;
            }
        }
    } else {
        dwRetVal = GetDeviceINIBasedInstallParms1(pSetupParms->szSetupSrcDir, pSetupParms, pList);
    }
    _log.Exit("CPrepareInstall :: GetDeviceINIBasedInstallParms : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}

DWORD CPrepareInstall::GetDeviceINIBasedInstallParms1(const CString& csFolder, SETUP_PARMS* pSetupParms,
                                                      DEVICE_INI_INSTALL_DATA_LIST* pList)
{
    LOG_SCOPE("CPrepareInstall::GetDeviceINIBasedInstallParms1 : csFolder = %s", csFolder.GetString());
    m_pSetupParms = pSetupParms;
    CINIFile ini(csFolder);
    CStringList cslDeviceIDs;
    // The renumbered copy of the INI file is used up by each lookup: every lookup gets one of its own.
    CString csCopy;
    if (!ini.GetDefinedDeviceIDS(&cslDeviceIDs, &csCopy)) {
        _log.Exit("CPrepareInstall :: GetDeviceINIBasedInstallParms1 : dwRetVal = 0");
        return 0;
    }
    DWORD dwRetVal = DEVICE_INI_IDS_DEFINED;
    // A second pass runs only when the first added no record. The flag is tested between passes,
    // so one pass still visits every ID: with A absent and B and C present, pass 0 can add both B
    // and C, and pass 1 is skipped.
    for (int nPass = 0; nPass < 2 && (dwRetVal & DEVICE_INI_RECORD_ADDED) == 0; ++nPass) {
        for (POSITION pos = cslDeviceIDs.GetHeadPosition(); pos != NULL;) {
            CString csDeviceID = cslDeviceIDs.GetNext(pos);
            if (!TestIfHardwareExist(csDeviceID, TRUE)) {
                continue;
            }
            dwRetVal |= DEVICE_INI_DEVICE_PRESENT;
            // The first lookup uses the copy made above; later ones need a fresh copy. The IDs go
            // into a throwaway list, so the list being walked does not grow.
            if (csCopy.IsEmpty()) {
                CStringList cslAgain;
                ini.GetDefinedDeviceIDS(&cslAgain, &csCopy);
            }
            if (csCopy.IsEmpty()) {
                _log.Failure("no copy of the setup INI file for %s", csDeviceID.GetString());
                continue;
            }
            _DEVICE_INI_INSTALL_DATA data;
            const BOOL bFound = ini.GetDeviceSpecificInstallInfo(csCopy, csDeviceID, pSetupParms, &data);
            // Emptied whether or not the lookup succeeded, so a name left in csCopy means a copy
            // no lookup has used.
            csCopy.Empty();
            if (bFound) {
                data.dwDevicePresent = 1;
                LogDeviceINIInstallData(_log, data);
                pList->AddTail(data);
                dwRetVal |= DEVICE_INI_RECORD_ADDED;
            }
        }
    }
    // Reached with a name when, for example, no defined device is present: the copy from the first
    // call was never used and has to be deleted here.
    if (!csCopy.IsEmpty()) {
        DeleteDeviceWorkFile(csCopy);
    }
    _log.Exit("CPrepareInstall :: GetDeviceINIBasedInstallParms1 : dwRetVal = %d", (int)dwRetVal);
    return dwRetVal;
}
