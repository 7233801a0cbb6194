// The Add/Remove entries of the applications that setup INI files install: bound to their device
// (and hidden where the setup says so), tagged for the MSI application mode, given their size.
#include "setupfile/engine/KINIFile.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/helpersvc/AppSyncServices.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/system/OSVersion.h"
#include "foundation/system/SystemFolders.h"
#include "setupfile/uninstall/UninstallRegistry.h"

namespace {

// Adjusts the uninstall entries that installed applications leave in the registry.
// SetupUninstallAppWithDevice finds entries by display name, adds arguments, process and device to
// them, and normally hides them by deleting that name. The MSI tagging and the size step instead
// take their keys from the install section's own registry lines and visit each registry view in
// which the key exists. Binding has to run after the application has written its entry and while
// the display name is still there. The asynchronous-install monitor reaches the same binding
// through a shared function table.
#define HKLM_ROOT_NAME "HKLM"
#define WINDOWS_TEMP_FOLDER "\\TEMP"

// The caller puts a space in front of the tail so that only a separate argument matches: " -s" is
// found at the end of "SETUP.EXE -S" but not of "setup.exe-s". An empty tail matches any text.
BOOL EndsWithNoCase(const CString& csText, const CString& csTail)
{
    return csText.GetLength() >= csTail.GetLength() &&
           csText.Right(csTail.GetLength()).CompareNoCase(csTail) == 0;
}

// The asynchronous-install monitor binds through here: it knows no engine object.
void BindForMonitor(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs, LPCSTR pszProcessName,
                    LPCSTR pszDriverPath, DWORD dwFlags)
{
    // A temporary engine is enough, because the binding works from its arguments and the registry
    // and reads no setup parameters. Its result is dropped, as this function returns nothing.
    KINIFile engine;
    engine.SetupUninstallAppWithDevice(pszUninstallRoot, pszDisplayName, pszUninstallArgs, pszProcessName,
                                       pszDriverPath, dwFlags);
}

// Binds the MSI product records named like the application to the device and drops their name.
void BindProducts(const CString& csDisplayName, LPCSTR pszDriverPath)
{
    // A return inside the callback leaves only the current record. Names must match in full,
    // ignoring case.
    ForEachProductRecord([&](CRegistryKey& classes, const CString& csKey) {
        CString csName;
        if (!classes.ReadBoundedString(csKey, UNINSTALL_PRODUCT_NAME, UNINSTALL_DISPLAY_NAME_SIZE, csName) ||
            csName.CompareNoCase(csDisplayName) != 0)
            return;
        // The device is written before the name is deleted, since the name is what identifies the
        // record. Once it is gone, a later pass no longer matches this record.
        classes.WriteString(csKey, UNINSTALL_VALUE_DEVICE, CString(pszDriverPath));
        classes.DeleteValue(csKey, UNINSTALL_PRODUCT_NAME);
    });
}

} // namespace

// Fills the slot only while it is empty, so a function already placed there stays and repeated
// calls change nothing.
void KINIFile::RegisterAppSyncBinding()
{
    APPSYNC_SERVICES_TABLE& services = GetAppSyncServices();
    if (services.pfnSetupUninstallAppWithDevice == NULL)
        services.pfnSetupUninstallAppWithDevice = BindForMonitor;
}

// Binds every entry under the root whose display name matches, not just the first. The root and a
// non-empty name are required, while the other strings may be NULL and then count as empty. TRUE
// means at least one matching entry passed the checks below.
BOOL KINIFile::SetupUninstallAppWithDevice(LPCSTR pszUninstallRoot, LPCSTR pszDisplayName, LPCSTR pszUninstallArgs,
                                           LPCSTR pszProcessName, LPCSTR pszDriverPath, DWORD dwFlags)
{
    LOG_SCOPE("KINIFile::SetupUninstallAppWithDevice : pszUninstallRoot = %s, pszDisplayName = %s",
              pszUninstallRoot != NULL ? pszUninstallRoot : "", pszDisplayName != NULL ? pszDisplayName : "");
    const CString csArgs(pszUninstallArgs != NULL ? pszUninstallArgs : "");
    const CString csProcess(pszProcessName != NULL ? pszProcessName : "");
    const CString csDriverPath(pszDriverPath != NULL ? pszDriverPath : "");
    _log.Line("pszUninstallArgs = %s, pszProcessName = %s", csArgs.GetString(), csProcess.GetString());
    _log.Line("pszDriverPath = %s, dwFlags = %d", csDriverPath.GetString(), (int)dwFlags);
    BOOL bRetVal = FALSE;
    if (pszUninstallRoot == NULL || pszDisplayName == NULL || pszDisplayName[0] == '\0') {
        _log.Exit("KINIFile::SetupUninstallAppWithDevice : no entry named, bRetVal = 0");
        return FALSE;
    }
    CRegistryKey registry = EntriesRegistry();
    CStringList cslEntries;
    // The key names are collected before the loop, which then changes only values inside those
    // keys.
    registry.GetSubKeyList(pszUninstallRoot, cslEntries);
    for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csKey = EntryKey(pszUninstallRoot, cslEntries.GetNext(pos));
        CString csName;
        // An entry hidden by an earlier pass has no display name and is skipped here until a
        // reinstall writes the name again. An entry kept visible is found on each pass.
        if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_DISPLAY_NAME, UNINSTALL_DISPLAY_NAME_SIZE, csName) ||
            csName.CompareNoCase(pszDisplayName) != 0)
            continue;
        CString csCommand;
        if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_STRING, UNINSTALL_STRING_SIZE, csCommand)) {
            _log.Failure("%s: no readable %s, not bound", csKey.GetString(), UNINSTALL_VALUE_STRING);
            continue;
        }
        // The uppercase copy serves the search only. The command as it was read is what gets
        // extended and written back, so its letter case survives.
        CString csUpper(csCommand);
        csUpper.MakeUpper();
        if (csUpper.Find(UNINSTALL_INF_COMMAND_TEXT) >= 0) {
            _log.Line("%s: removed by the INF installer, not bound", csKey.GetString());
            continue;
        }
        _log.Line("ksSubKey = %s", csKey.GetString());
        // Bound again on every reinstall and monitor pass: the arguments go on only once.
        if (csArgs.GetLength() > 1 && !EndsWithNoCase(csCommand, " " + csArgs))
            registry.WriteString(csKey, UNINSTALL_VALUE_STRING, csCommand + " " + csArgs);
        // A process name of a single character counts as none, the same limit as for the
        // arguments. RunEntryUninstaller later stops the process named here before it starts the
        // uninstaller.
        if (csProcess.GetLength() > 1)
            registry.WriteString(csKey, UNINSTALL_VALUE_PROCESS, csProcess);
        // UninstallAppsInstalledByINIFile selects entries by comparing this value with the driver
        // path, ignoring case.
        registry.WriteString(csKey, UNINSTALL_VALUE_DEVICE, csDriverPath);
        // Windows does not list an entry without a display name. The name is deleted last because
        // the matching above and in BindProducts depends on it.
        if ((dwFlags & UNINSTALL_BIND_KEEP_VISIBLE) == 0) {
            BindProducts(csName, csDriverPath);
            registry.DeleteValue(csKey, UNINSTALL_VALUE_DISPLAY_NAME);
        }
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::SetupUninstallAppWithDevice : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Hides the entries the install section creates and marks them with the setup's tag, by which
// UninstallMSIAppMode finds them again without a display name.
void KINIFile::SetupMSIAppModeUnInstall(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetupMSIAppModeUnInstall : pszInstallSection = %s", pszInstallSection);
    const CString csTag = m_pSetupParms != NULL ? m_pSetupParms->csMSIAppModeTag : CString();
    KRegEntryList entries;
    // The section's HKLM lines for the uninstall string tell which keys belong to its
    // applications, so no search by name is needed.
    GetRegEntries(pszInstallSection, HKLM_ROOT_NAME, &entries, FALSE, UNINSTALL_VALUE_STRING, INF_FILTER_VALUE_NAME);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszKey = entries.GetNext(pos)->ksSubKey.GetText();
        // The same key path can exist in the 32-bit view, the 64-bit view or both. Views without
        // the key are passed over, so only existing entries are changed.
        for (REGSAM view : GetSectionKeyViews()) {
            CRegistryKey registry(HKEY_LOCAL_MACHINE, view);
            if (!registry.IsKeyPresent(pszKey))
                continue;
            registry.DeleteValue(pszKey, UNINSTALL_VALUE_DISPLAY_NAME);
            registry.WriteString(CString(pszKey), UNINSTALL_VALUE_MSI_TAG, csTag);
            _log.Line("%s tagged %s", pszKey, csTag.GetString());
        }
    }
}

// Picks the entries in the same way as SetupMSIAppModeUnInstall and leaves the measuring to
// WriteEntrySize.
void KINIFile::SetAddRemoveEntrySize(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::SetAddRemoveEntrySize : pszInstallSection = %s", pszInstallSection);
    KRegEntryList entries;
    GetRegEntries(pszInstallSection, HKLM_ROOT_NAME, &entries, FALSE, UNINSTALL_VALUE_STRING, INF_FILTER_VALUE_NAME);
    for (KPOSITION pos = entries.GetHeadPosition(); pos != NULL;) {
        LPCSTR pszKey = entries.GetNext(pos)->ksSubKey.GetText();
        WriteEntrySize(pszKey);
    }
}

// The size is that of the folder holding the running program, not of a folder named in the entry.
// Every entry handled in one run is therefore measured from the same folder.
void KINIFile::WriteEntrySize(LPCSTR pszKey)
{
    LOG_SCOPE("KINIFile::WriteEntrySize : %s", pszKey);
    for (REGSAM view : GetSectionKeyViews()) {
        CRegistryKey registry(HKEY_LOCAL_MACHINE, view);
        if (!registry.IsKeyPresent(pszKey))
            continue;
        const CString csProgram = GetModulePath();
        // Cuts the path at its last backslash: "C:\Pkg\setup.exe" gives "C:\Pkg".
        const CString csFolder = csProgram.Left(csProgram.ReverseFind('\\'));
        CFileUtils fileUtils;
        ULONGLONG ullSize = fileUtils.GetFolderSize(csFolder);
        // A package unpacked into the Windows temporary folder also holds this program's own copy.
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        CString csTemp = CString(szWindows) + WINDOWS_TEMP_FOLDER;
        CString csUpperFolder(csFolder);
        csUpperFolder.MakeUpper();
        csTemp.MakeUpper();
        // Both strings are uppercase by now because Find respects case, and position 0 means the
        // folder path begins with the temporary folder's path. If the attributes cannot be read,
        // the full folder size is kept.
        if (IsOS64Bit() && csUpperFolder.Find(csTemp) == 0) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExA(csProgram, GetFileExInfoStandard, &data)) {
                // The high half is widened before the shift, since a 32-bit value cannot be
                // shifted by 32. A high half of 1 with a low half of 0 gives 4294967296 bytes.
                const ULONGLONG ullOwn = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                // The sizes are unsigned, so a program larger than the measured total would wrap
                // to a huge number. Zero is used instead.
                ullSize = ullSize > ullOwn ? ullSize - ullOwn : 0;
            }
        }
        // Windows expects this value in kilobytes. The division rounds down: 1536000 bytes become
        // 1500, and anything below 1024 becomes 0.
        const DWORD dwSizeKB = static_cast<DWORD>(ullSize / 1024);
        registry.WriteValue(pszKey, UNINSTALL_VALUE_ESTIMATED_SIZE, &dwSizeKB, REG_DWORD, sizeof dwSizeKB);
        _log.Line("EstimatedSize = %lu", dwSizeKB);
    }
}
