// CInstall: the Add/Remove entries of a device install. The device's INF may write an entry of its
// own, which the program completes; otherwise every installed device gets the program's own entry
// and a copy of the program below the maker's Program Files folder that the entry runs.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "foundation/system/SystemFolders.h"
#include "install/uninstallsetup/AddRemoveEntryWriters.h"
#include "install/uninstallsetup/UninstallRecordTexts.h"

namespace {

// The switches of an own entry's command: " -U", " -NRU" with that switch, then the "-I" of the
// device, run as an update package's uninstall in that mode.
CString MakeOwnEntrySwitches(const SETUP_PARMS* sp, const CString& csDeviceID)
{
    CString csSwitches = UNINSTALL_SWITCH_U;
    if (sp->dwMode & NO_REBOOT_UNINSTALL)
        csSwitches += UNINSTALL_SWITCH_NRU;
    csSwitches += (sp->dwMode & MUP_MODE) ? UNINSTALL_SWITCHES_MUP : UNINSTALL_SWITCHES_PLAIN;
    // The ID follows the switch constant without a separator, so both constants have to end
    // exactly where the ID begins.
    return csSwitches + csDeviceID;
}

} // namespace

// Works in three steps: copy the running program, write the entry that starts the copy, and record
// the same copy under the parameter key. An InstallShield caller skips only the middle step.
void WriteOwnEntry(CLogScope& log, SETUP_PARMS* sp, const _DEVICE_DATA& device, const CString& csDisplayVersion,
                   const CString& csDeviceIDList)
{
    CString csFolder;
    char szOwnName[MAX_PATH] = {};
    // The path of the copy needs both the folder and the file name; without either the function
    // leaves before it touches the registry.
    if (!GetProgramCopyFolder(log, sp, device.csDeviceID, csFolder) || !GetModuleFileNameOnly(szOwnName)) {
        log.Failure("no own entry for %s", device.csDeviceID.GetString());
        return;
    }
    const CString csCopy = csFolder + "\\" + szOwnName;
    CFileUtils fileUtils;
    if (!fileUtils.CopyAFile(GetModulePath(), csCopy, 0))
        log.Failure("the program was not copied to %s", csCopy.GetString());
    const CString csSwitches = MakeOwnEntrySwitches(sp, device.csDeviceID);
    if (!(sp->dwSetupConfig & CALLED_BY_INSTALLSHIELD)) {
        // The device ID names the key, so installing the same device again overwrites its entry
        // instead of adding a second one.
        const CString csEntryKey = CString(UNINSTALL_ENTRIES_ROOT "\\") + device.csDeviceID;
        const CString csName = CleanEmbeddedText(sp->csYORName);
        CRegistryKey entry(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
        entry.CreateKey(csEntryKey);
        // The name is tested after cleaning, so one that cleans down to nothing also falls back to
        // the device description.
        entry.WriteString(csEntryKey, ENTRY_DISPLAY_NAME, csName.IsEmpty() ? device.csDeviceDesc : csName);
        entry.WriteString(csEntryKey, ENTRY_DISPLAY_VERSION, csDisplayVersion);
        entry.WriteString(csEntryKey, ENTRY_VERSION_MAJOR, ENTRY_VERSION_MAJOR_TEXT);
        entry.WriteString(csEntryKey, ENTRY_VERSION_MINOR, ENTRY_VERSION_MINOR_TEXT);
        entry.WriteString(csEntryKey, ENTRY_PUBLISHER, ENTRY_PUBLISHER_NAME);
        // The path is quoted because it lies below Program Files and contains blanks. The switches
        // bring their own leading blank, so none is added here.
        const CString csCommand = QuoteProgramPath(csCopy) + csSwitches + MakeYORNamePart(sp);
        entry.WriteString(csEntryKey, ENTRY_UNINSTALL_STRING, csCommand);
        entry.WriteString(csEntryKey, ENTRY_DISPLAY_ICON, csCopy);
        if (sp->dwZbYORExtSvc != 0)
            entry.WriteValue(csEntryKey.GetString(), ENTRY_EXT_SVC_CONFIG, &sp->dwZbYORExtSvc, REG_DWORD, sizeof(DWORD));
        entry.WriteString(csEntryKey, ENTRY_INSTALL_DEVICE_ID, csDeviceIDList);
        log.Line("%s : UninstallString = %s", csEntryKey.GetString(), csCommand.GetString());
    }
    // The stored record takes program and arguments as separate texts, so the blank that joined
    // them is trimmed off.
    CString csArgs = csSwitches;
    csArgs.Trim();
    WriteStoredUninstaller(log, sp->szParmsRegKey, csCopy, csArgs);
}

// An installed device whose INF names an uninstall command has that entry completed, and the walk
// ends with TRUE. Devices without one get the program's own entry and the walk goes on. FALSE
// therefore means that no INF entry was found, not that nothing was written.
BOOL CInstall::CheckIfUninstallerInfoSet()
{
    LOG_SCOPE("CInstall::CheckIfUninstallerInfoSet");
    SETUP_PARMS* sp = m_pSetupParms;
    // Each ID is followed by a comma, the last one too: two devices give "A,B,". The list covers
    // m_kAllPosDeviceDataList, not just the devices installed by this run.
    CString csDeviceIDList;
    for (POSITION pos = m_kAllPosDeviceDataList.GetHeadPosition(); pos != NULL;)
        csDeviceIDList += m_kAllPosDeviceDataList.GetNext(pos).csBusTypeAndDeviceID + ",";
    // Points into the list itself, so the list must not change while the loop runs. The first
    // device stands for the INF and the driver version of the install.
    const _DEVICE_DATA* pReference = m_kEnumINFDeviceDataList.IsEmpty() ? NULL : &m_kEnumINFDeviceDataList.GetHead();
    // A call from InstallShield gets own entries only in MUP_MODE, and even then WriteOwnEntry
    // leaves out the registry entry and just makes the copy and the record. DUNINSTALLER rules
    // them out in each case.
    const BOOL bOwnEntries = (!(sp->dwSetupConfig & CALLED_BY_INSTALLSHIELD) || (sp->dwMode & MUP_MODE)) &&
                             !(sp->dwSetupConfig & DUNINSTALLER);
    BOOL bRetVal = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL && !bRetVal;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (!IsSetupStatusInstalledByRun(d.SetupStatus))
            continue;
        // Devices installed from another INF than the reference are passed over; without a
        // reference each installed device counts.
        if (pReference != NULL && d.csEnumFileName.CompareNoCase(pReference->csEnumFileName) != 0)
            continue;
        CInf inf;
        CString csUninstall;
        CString csEntryKey;
        // Initialize must succeed before the INF can be asked. An INF that does not open is
        // treated like one without an uninstall command and leads to the own entry.
        if (inf.Initialize(d.csEnumFileName.GetString(), TRUE) &&
            inf.IsSetUninstallString(d.csBusTypeAndDeviceID, csUninstall, csEntryKey)) {
            CompleteInfEntry(_log, sp, csEntryKey, csUninstall, csDeviceIDList);
            bRetVal = TRUE;
            continue;
        }
        if (!bOwnEntries)
            continue;
        _log.Line("Create Setup Uninstall String");
        DWORD adwVersion[4] = {};
        if (pReference != NULL) {
            for (int i = 0; i < 4; ++i)
                adwVersion[i] = pReference->DriverVer.dwVersion[i];
        } else {
            // Without a reference record the version is read from the device's installed driver.
            CDevNode node(d.csBusTypeAndDeviceID.GetString(), FALSE, TRUE, NULL);
            node.GetDriverVersion(adwVersion);
        }
        WriteOwnEntry(_log, sp, d, FormatEntryVersion(adwVersion), csDeviceIDList);
    }
    _log.Exit("CInstall::CheckIfUninstallerInfoSet : bRetVal = %d", bRetVal);
    return bRetVal;
}
