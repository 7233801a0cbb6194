// Earlier uninstallers started by an install: after a failed device install, the uninstallers its
// INFs registered; in the SKL-to-KBL case of an application install, the uninstallers the
// co-installer recorded, before the application sections run again. Only copies of this program
// are started, by quoted path.
#include "install/engine/CInstall.h"

#include "device/devnode/CDevNode.h"
#include "foundation/files/FileList.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/UninstallerRecords.h"
#include "install/uninstallsetup/EarlierEntryTexts.h"
#include "setupfile/apps/AppLaunchCodes.h"

namespace {

// The co-installer's record of the uninstaller that installed each device (one sub-key per
// device ID); this program only reads it.
#define COINSTALLER_UNINSTALLERS_KEY "SOFTWARE\\RQIParms\\intelaudio"
#define COINSTALLER_UNINSTALLER_VALUE "YORUninstallerFilePath"
// What an uninstaller after a failed install is told: silent, started for the co-installer.
#define FAILED_INSTALL_UNINSTALL_SWITCHES " -S -FROM_COINST_UNINST"
// The SKL-to-KBL uninstall: silent instead of with its interface, and the bus packages' INFs.
#define SKL_TO_KBL_INTERFACE_SWITCH "-G "
// The closing blank belongs to both texts, so a longer switch that merely begins with "-G" is left
// alone: "-G -X" becomes "-S -X", while "-GX " stays.
#define SKL_TO_KBL_SILENT_SWITCH "-S "
#define SKL_TO_KBL_INF_SWITCH "-OI"
#define SKL_TO_KBL_INF_LIST " -OI=IntcAudioBus.inf,IntcOED.inf"
// Each such uninstaller is waited for at most this long (the launcher waits twice its argument).
constexpr DWORD SKL_TO_KBL_UNINSTALL_WAIT_MS = 600000;
// The limit counts the terminating null: a matching ID of 259 characters passes, one of 260 makes
// SetupYORCleanUp skip the device.
constexpr DWORD DRIVER_TEXT_SIZE = 260;

} // namespace

// Returns TRUE when at least one Add/Remove key that the INF lists exists. The walk does not stop
// at the first hit, so the last existing key wins: of A, B and C with A and C present, csRegPath
// becomes C. On FALSE csRegPath is left as the caller passed it.
BOOL CInstall::GetUninstallerRegPath(LPCSTR pszOemInfName, CString& csRegPath)
{
    LOG_SCOPE("CInstall::GetUninstallerRegPath : %s", pszOemInfName);
    BOOL bRetVal = FALSE;
    CStringList cslKeys;
    ListInfAddRemoveKeys(pszOemInfName, "ALL", cslKeys, _log);
    // SetupYORCleanUp opens the same view to read the uninstall command, so a key found here can
    // be read there.
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
    for (POSITION pos = cslKeys.GetHeadPosition(); pos != NULL;) {
        const CString& csKey = cslKeys.GetNext(pos);
        _log.Line("pAddRegInfo->kRegKey = %s", csKey.GetString());
        if (!key.IsKeyPresent(csKey.GetString())) {
            _log.Failure("Failed : IsKeyEx : %s", csKey.GetString());
            continue;
        }
        csRegPath = csKey;
        bRetVal = TRUE;
    }
    _log.Exit("CInstall::GetUninstallerRegPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Takes the devices whose install failed one by one and tries the INFs of the install folder in
// list order until one leads to an uninstaller that may be started. A failed lookup moves on to
// the next INF or device and is not reported to the caller.
void CInstall::SetupYORCleanUp()
{
    LOG_SCOPE("CInstall::SetupYORCleanUp");
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = m_kDeviceDataList.GetNext(pos);
        if (device.SetupStatus != DEVICE_INSTALL_FAILED)
            continue;
        CDevNode node;
        CString csMatchingDeviceId;
        // The order matters: the registry value can be read only after FindDevice has bound the
        // node. The ID is a gate and a log text; the steps below do not use it.
        if (!node.FindDevice(device.csDeviceID.GetString(), FALSE, TRUE, NULL) ||
            node.GetDevRegValueString("MatchingDeviceId", csMatchingDeviceId) == 0 ||
            csMatchingDeviceId.GetLength() >= static_cast<int>(DRIVER_TEXT_SIZE))
            continue;
        _log.Line("szMatchingDeviceId = %s", csMatchingDeviceId.GetString());
        char szLocalPath[MAX_PATH] = {};
        if (!GetDeviceInstallPath(szLocalPath))
            continue;
        _log.Line("szLocalPath = %s", szLocalPath);
        CString csFolder = szLocalPath;
        // Trimming first gives one separator either way: "C:\A" and "C:\A\" both lead to
        // "C:\A\*.INF".
        csFolder.TrimRight('\\');
        CStringList cslInfs;
        GetFileList(cslInfs, csFolder + "\\*.INF", FALSE, TRUE, TRUE);
        CRegistryKey key(HKEY_LOCAL_MACHINE, GetAddRemoveEntriesView());
        for (POSITION inf = cslInfs.GetHeadPosition(); inf != NULL;) {
            CString csRegPath;
            if (!GetUninstallerRegPath(cslInfs.GetNext(inf).GetString(), csRegPath))
                continue;
            CString csCmdExe;
            CString csCmdArgs;
            const CString csCommand =
                ReadEntryString(key, csRegPath, ENTRY_UNINSTALL_STRING, EARLIER_ENTRY_COMMAND_SIZE);
            if (!SplitEarlierCommand(csCommand, csCmdExe, csCmdArgs))
                continue;
            _log.Line("csCmdExe = %s", csCmdExe.GetString());
            // The switches begin with a blank, so they can be appended directly: "-U" becomes "-U
            // -S -FROM_COINST_UNINST".
            csCmdArgs += FAILED_INSTALL_UNINSTALL_SWITCHES;
            _log.Line("csCmdArgs = %s", csCmdArgs.GetString());
            // The command comes from the registry and may name another program, so the check
            // stands directly before the launch and on the very path that is launched.
            if (!IsProgramCopyToStart(csCmdExe, _log))
                continue;
            StartAnApp(csCmdExe.GetString(), csCmdArgs.GetString(), 0, 0, NULL);
            // One launch per device: the remaining INFs are not tried once an uninstaller has been
            // handed to StartAnApp.
            break;
        }
    }
}

// Joins two registry lists, the co-installer's device records and the Uninstall entries, by
// program path, and runs the uninstallers that match. The application sections run again only if
// at least one was started; otherwise the install state and the INI files are left alone.
void CInstall::DoInstallCaseSKLtoKBL(KINIFile& iniFile, const CStringList& cslFolders)
{
    LOG_SCOPE("CInstall::DoInstallCaseSKLtoKBL");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemSettingsView());
    CStringList cslDevices;
    key.GetSubKeyList(COINSTALLER_UNINSTALLERS_KEY, cslDevices);
    CStringList cslEntries;
    // The names are listed once, before the launches, so uninstallers that remove entries do not
    // disturb the walk. The commands themselves are read again for each device.
    key.GetSubKeyList(UNINSTALL_ENTRIES_ROOT, cslEntries);
    BOOL bHandled = FALSE;
    for (POSITION pos = cslDevices.GetHeadPosition(); pos != NULL;) {
        const CString csDevice = cslDevices.GetNext(pos);
        CDevNode node;
        if (!node.FindDevice(csDevice.GetString(), TRUE, TRUE, NULL) || !node.IsDeviceInstalled(TRUE))
            continue;
        CString csUninstaller;
        if (!key.ReadBoundedString(CString(COINSTALLER_UNINSTALLERS_KEY "\\") + csDevice, COINSTALLER_UNINSTALLER_VALUE,
                                   EARLIER_ENTRY_COMMAND_SIZE, csUninstaller))
            continue;
        // Without quotes and outer blanks the record is a bare path that can be compared with
        // csCmdExe.
        csUninstaller.Remove('"');
        csUninstaller.Trim();
        _log.Line("%s : %s", csDevice.GetString(), csUninstaller.GetString());
        for (POSITION entry = cslEntries.GetHeadPosition(); entry != NULL;) {
            const CString csEntry = CString(UNINSTALL_ENTRIES_ROOT "\\") + cslEntries.GetNext(entry);
            CString csCmdExe;
            CString csCmdArgs;
            const CString csCommand = ReadEntryString(key, csEntry, ENTRY_UNINSTALL_STRING, EARLIER_ENTRY_COMMAND_SIZE);
            // The entry's own program must be the recorded uninstaller, not merely mention it.
            if (!SplitEarlierCommand(csCommand, csCmdExe, csCmdArgs) || csCmdArgs.IsEmpty() ||
                csCmdExe.CompareNoCase(csUninstaller) != 0 || !IsProgramCopyToStart(csCmdExe, _log))
                continue;
            csCmdArgs.Replace(SKL_TO_KBL_INTERFACE_SWITCH, SKL_TO_KBL_SILENT_SWITCH);
            // An entry that already carries its own INF list keeps it. Otherwise "-G -U" ends up
            // as "-S -U -OI=IntcAudioBus.inf,IntcOED.inf".
            if (csCmdArgs.Find(SKL_TO_KBL_INF_SWITCH) < 0)
                csCmdArgs += SKL_TO_KBL_INF_LIST;
            _log.Line("csCmdExe = %s, csCmdArgs = %s", csCmdExe.GetString(), csCmdArgs.GetString());
            // Passing 300000 ms gives a wait of 600000 ms, ten minutes, for each uninstaller.
            const DWORD dwSpawn = SpawnApp(csCmdExe.GetString(), csCmdArgs.GetString(), TRUE, FALSE,
                                           SKL_TO_KBL_UNINSTALL_WAIT_MS / 2, SPAWNAPP_SHOW_HIDDEN, 0);
            // Only the started bit is tested, so an uninstaller that started counts as handled
            // whatever else the launcher reports about it.
            if (dwSpawn & SPAWNAPP_STARTED)
                bHandled = TRUE;
        }
    }
    _log.Line("bHandled = %d", bHandled);
    if (!bHandled)
        return;
    // The shared state is changed before the first folder's section runs, and the folders follow
    // in list order.
    m_pSetupParms->dwAppInstallState = APP_INSTALL_STATE_PREINSTALL;
    for (POSITION pos = cslFolders.GetHeadPosition(); pos != NULL;)
        iniFile.InstallINIFilesInstallSection(cslFolders.GetNext(pos).GetString());
}
