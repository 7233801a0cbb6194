// Running the uninstall commands of the applications bound to a device (and of the MSI application
// mode's entry), and clearing what they leave: the entry, its RunOnce setup start, its MSI product
// records. A command is taken from the registry, so it is split, checked and started as a program
// path with arguments, never handed to a command interpreter.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/process/StopByExactName.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "setupfile/uninstall/UninstallRegistry.h"
#include "foundation/setup/SetupBits.h"

namespace {

// An uninstall command split into its program (up to and including ".EXE", with its closing quote
// in the quoted form) and its arguments; FALSE when it has neither form or the program is no
// plain path.
BOOL SplitUninstallCommand(const CString& csCommand, CString& csProgram, CString& csArgs)
{
    CString csUpper(csCommand);
    csUpper.MakeUpper();
    csUpper.Trim();
    const CString csPlain = UNINSTALL_EXE_TEXT " ";
    const CString csQuoted = UNINSTALL_EXE_TEXT "\" ";
    // A quoted path is taken as quoted: an ".EXE " inside the quotes is part of a folder name.
    int nQuoted = csUpper.Find(csQuoted);
    int nPlain = csUpper.Find(csPlain);
    if (csUpper.Left(1) == "\"" && nQuoted > 0) {
        csProgram = csUpper.Left(nQuoted + csQuoted.GetLength() - 1);
        csArgs = csUpper.Mid(nQuoted + csQuoted.GetLength());
    } else if (nPlain > 0) {
        csProgram = csUpper.Left(nPlain + csPlain.GetLength() - 1);
        csArgs = csUpper.Mid(nPlain + csPlain.GetLength());
    } else if (nQuoted > 0) {
        csProgram = csUpper.Left(nQuoted + csQuoted.GetLength() - 1);
        csArgs = csUpper.Mid(nQuoted + csQuoted.GetLength());
    } else {
        return FALSE;
    }
    csProgram.Trim();
    csArgs.Trim();
    // Quotes may only enclose the whole path.
    CString csInner = csProgram;
    if (csInner.GetLength() >= 2 && csInner[0] == '"' && csInner[csInner.GetLength() - 1] == '"')
        csInner = csInner.Mid(1, csInner.GetLength() - 2);
    return csInner.Find('"') < 0 && !csInner.IsEmpty();
}

CString Unquoted(const CString& csProgram)
{
    CString csPath(csProgram);
    csPath.Remove('"');
    return csPath;
}

// The program's full path: a bare name ("MSIEXEC.EXE") only from the system folder, never from a
// search that starts in the current folder; FALSE when there is no such file.
BOOL ResolveProgram(CString& csProgram, CString& csPath)
{
    csPath = Unquoted(csProgram);
    if (csPath.Find('\\') < 0) {
        char szSystem[MAX_PATH] = {};
        if (GetSystemDirectoryA(szSystem, MAX_PATH) == 0)
            return FALSE;
        csPath = CString(szSystem) + "\\" + csPath;
        csProgram = csPath;
    }
    return CFileUtils().IsFileExist(csPath);
}

// A waited uninstaller has done its work only when it says so; one not waited for counts once started.
BOOL IsUninstallDone(DWORD dwStartResult, BOOL bWaited)
{
    if ((dwStartResult & SPAWNAPP_STARTED) == 0)
        return FALSE;
    if (!bWaited)
        return TRUE;
    const DWORD dwExitCode = dwStartResult & ~SPAWNAPP_STARTED;
    return dwExitCode == 0 || dwExitCode == UNINSTALL_EXIT_RESTART_REQUIRED ||
           dwExitCode == UNINSTALL_EXIT_RESTART_INITIATED;
}

// Removes the RunOnce starts of a setup whose folder carries the product's GUID.
void RemoveProductRunOnce(const CString& csProductGuid, CLogScope& log)
{
    CString csGuid(csProductGuid);
    csGuid.MakeUpper();
    if (csGuid.IsEmpty())
        return;
    CRegistryKey registry = EntriesRegistry();
    CStringList cslNames;
    registry.GetValueNameList(UNINSTALL_RUNONCE_KEY, cslNames);
    for (POSITION pos = cslNames.GetHeadPosition(); pos != NULL;) {
        const CString csName = cslNames.GetNext(pos);
        CString csData;
        if (!registry.ReadString(CString(UNINSTALL_RUNONCE_KEY), csName, csData))
            continue;
        csData.MakeUpper();
        const int nSetup = csData.Find(UNINSTALL_RUNONCE_SETUP_TEXT);
        if (nSetup <= 0)
            continue;
        CString csFolder = Unquoted(csData.Left(nSetup));
        CString csFullFolder;
        if (CFileUtils().GetFullPathViaShell(csFolder, csFullFolder))
            csFolder = csFullFolder;
        csFolder.MakeUpper();
        if (csFolder.Find(csGuid) >= 0 && registry.DeleteValue(UNINSTALL_RUNONCE_KEY, csName))
            log.Line("RunOnce %s deleted", csName.GetString());
    }
}

// Removes the MSI product records whose transforms name the entry.
void RemoveProductRecords(const CString& csEntryName, CLogScope& log)
{
    CString csEntry(csEntryName);
    csEntry.MakeUpper();
    ForEachProductRecord([&](CRegistryKey& classes, const CString& csKey) {
        CString csTransforms;
        if (!classes.ReadString(csKey, CString(UNINSTALL_PRODUCT_TRANSFORMS), csTransforms))
            return;
        csTransforms.MakeUpper();
        if (csTransforms.Find(csEntry) >= 0 && classes.DeleteKeyTree(csKey, FALSE, FALSE, TRUE))
            log.Line("%s deleted", csKey.GetString());
    });
}

} // namespace

BOOL KINIFile::RunEntryUninstaller(const CString& csRoot, const CString& csSubKey, DWORD* pdwRetFlags)
{
    LOG_SCOPE("KINIFile::RunEntryUninstaller : %s", csSubKey.GetString());
    CRegistryKey registry = EntriesRegistry();
    const CString csKey = EntryKey(csRoot, csSubKey);
    CString csCommand;
    if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_STRING, UNINSTALL_STRING_SIZE, csCommand)) {
        _log.Exit("KINIFile::RunEntryUninstaller : no readable %s, skipped", UNINSTALL_VALUE_STRING);
        return FALSE;
    }
    _log.Line("UninstallString = %s", csCommand.GetString());
    DWORD dwFlags = UNINSTALL_LAUNCH_FLAGS;
    if (registry.IsValueNamePresent(csKey, UNINSTALL_VALUE_DISPLAY_NAME) && pdwRetFlags != NULL)
        *pdwRetFlags |= UNINSTALL_RESULT_APP_HAD_NAME;
    CString csProductGuid;
    const BOOL bProduct =
        registry.ReadBoundedString(csKey, UNINSTALL_VALUE_PRODUCT_GUID, UNINSTALL_TAG_SIZE, csProductGuid);

    CString csProgram, csArgs;
    if (!SplitUninstallCommand(csCommand, csProgram, csArgs)) {
        _log.Failure("%s names no program, the entry stays", csCommand.GetString());
        return FALSE;
    }
    CString csPath;
    if (!ResolveProgram(csProgram, csPath)) {
        _log.Failure("%s is no file, the entry stays", csPath.GetString());
        return FALSE;
    }
    // Only for a command that will run: an entry that stays keeps its application running too.
    CString csProcess;
    if (registry.ReadBoundedString(csKey, UNINSTALL_VALUE_PROCESS, MAX_PATH, csProcess) && !csProcess.IsEmpty())
        StopProcessesByExactName(csProcess);
    CFileUtils fileUtils;
    if (!fileUtils.DuZORFile(csPath)) {
        dwFlags = UNINSTALL_LAUNCH_FLAGS | UNINSTALL_LAUNCH_FOREIGN;
        _log.Line("CFileUtils::DuZORFile(%s) == FALSE", csPath.GetString());
    }
    if (fileUtils.DuZOR7File(csPath)) {
        csArgs += UNINSTALL_SILENT_SWITCH;
    } else {
        dwFlags |= UNINSTALL_LAUNCH_NOT_GENERATION_7;
        _log.Line("CFileUtils::DuZOR7File(%s) == FALSE", csPath.GetString());
    }
    Logger* pLogger = GetLogger();
    if ((dwFlags & UNINSTALL_LAUNCH_NOT_GENERATION_7) == 0 && pLogger != NULL && pLogger->IsCommonAppDataLog())
        csArgs += pLogger->IsDetailLogging() ? UNINSTALL_DETAIL_LOG_SWITCH : UNINSTALL_LOG_SWITCH;
    if (fileUtils.DuZORFileSupportAsyncInstall(csPath))
        dwFlags |= UNINSTALL_LAUNCH_ASYNC;
    _log.Line("csArgs = %s", csArgs.GetString());
    _log.Line("szArg = %s", csArgs.GetString());

    const BOOL bWaited = (dwFlags & UNINSTALL_LAUNCH_ASYNC) == 0;
    const DWORD dwStart = StartAnApp(csProgram, csArgs, dwFlags, UNINSTALL_TIMEOUT_MS, NULL);
    if (!IsUninstallDone(dwStart, bWaited)) {
        _log.Failure("%s did not uninstall (0x%lX), the entry stays", csPath.GetString(), dwStart);
        return FALSE;
    }
    if (m_pSetupParms != NULL && (m_pSetupParms->dwSetupConfig & ROOT_INSTANCE) != 0) {
        registry.CreateKey(ISDEL_KEY);
        if (!registry.WriteString(CString(ISDEL_KEY), csPath, csPath))
            _log.Failure("Failed to record %s under %s", csPath.GetString(), ISDEL_KEY);
    }
    registry.DeleteKeyTree(csKey, FALSE, FALSE, TRUE);
    if (!bWaited) {
        MonitorAppSyncInfo info;
        info.csExeName = csPath;
        fileUtils.SetMonitorAppSyncInfo(info);
    }
    if (bProduct)
        RemoveProductRunOnce(csProductGuid, _log);
    RemoveProductRecords(csSubKey, _log);
    _log.Exit("KINIFile::RunEntryUninstaller : bRetVal = 1");
    return TRUE;
}

BOOL KINIFile::UninstallAppsInstalledByINIFile(LPCSTR pszUninstallRoot, LPCSTR pszDriverPath, DWORD* pdwRetFlags)
{
    LOG_SCOPE("KINIFile::UninstallAppsInstalledByINIFile");
    _log.Line("KINIFile::UninstallAppsInstalledByINIFile : pszRegUninstallPath = %s", pszUninstallRoot);
    _log.Line("pszDriverPath = %s", pszDriverPath);
    BOOL bRetVal = FALSE;
    CRegistryKey registry = EntriesRegistry();
    CStringList cslEntries;
    registry.GetSubKeyList(pszUninstallRoot, cslEntries);
    for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL;) {
        const CString csSubKey = cslEntries.GetNext(pos);
        CString csDevice;
        if (!registry.ReadBoundedString(EntryKey(pszUninstallRoot, csSubKey), UNINSTALL_VALUE_DEVICE,
                                        UNINSTALL_DEVICE_SIZE, csDevice))
            continue;
        _log.Line("ksSubKey = %s", csSubKey.GetString());
        _log.Line("CorrespondingDevice = %s", csDevice.GetString());
        if (csDevice.CompareNoCase(pszDriverPath) != 0 && csDevice.CompareNoCase(UNINSTALL_ANY_DEVICE) != 0)
            continue;
        if (RunEntryUninstaller(pszUninstallRoot, csSubKey, pdwRetFlags))
            bRetVal = TRUE;
    }
    _log.Line("KINIFile::UninstallAppsInstalledByINIFile : bRetVal = %d", bRetVal);
    _log.Exit("KINIFile::UninstallAppsInstalledByINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::UninstallAppsInstalledByINIFile(LPCSTR pszDriverPath, DWORD* pdwRetFlags)
{
    LOG_SCOPE("KINIFile::UninstallAppsInstalledByINIFile : pszDriverPath = %s", pszDriverPath);
    CFileUtils fileUtils;
    fileUtils.InitMonitorAppSyncInfo();
    BOOL bRetVal = UninstallAppsInstalledByINIFile(APPSYNC_UNINSTALL_ROOT, pszDriverPath, pdwRetFlags);
    if (UninstallAppsInstalledByINIFile(APPSYNC_UNINSTALL_ROOT_WOW64, pszDriverPath, pdwRetFlags))
        bRetVal = TRUE;
    // The pauses let the uninstallers started here settle; with none started there is nothing to
    // wait for, and every device of an uninstall would otherwise cost eight seconds.
    if (bRetVal) {
        ClockSleep(UNINSTALL_APPS_FIRST_PAUSE_MS);
        fileUtils.MonitorAppSync(FALSE);
        ClockSleep(UNINSTALL_APPS_LAST_PAUSE_MS);
    }
    _log.Exit("KINIFile::UninstallAppsInstalledByINIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL KINIFile::UninstallMSIAppMode(LPCSTR pszUninstallRoot)
{
    LOG_SCOPE("KINIFile::UninstallMSIAppMode : pszUninstallRoot = %s", pszUninstallRoot);
    const CString csTag = m_pSetupParms != NULL ? m_pSetupParms->csMSIAppModeTag : CString();
    BOOL bRetVal = FALSE;
    CRegistryKey registry = EntriesRegistry();
    CStringList cslEntries;
    registry.GetSubKeyList(pszUninstallRoot, cslEntries);
    for (POSITION pos = cslEntries.GetHeadPosition(); pos != NULL && !bRetVal && !csTag.IsEmpty();) {
        const CString csKey = EntryKey(pszUninstallRoot, cslEntries.GetNext(pos));
        _log.Line("ksSubKey = %s", csKey.GetString());
        CString csEntryTag, csCommand;
        if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_MSI_TAG, UNINSTALL_TAG_SIZE, csEntryTag) ||
            csEntryTag.CompareNoCase(csTag) != 0)
            continue;
        _log.Line("MSIAppModeTagID = %s", csEntryTag.GetString());
        if (!registry.ReadBoundedString(csKey, UNINSTALL_VALUE_STRING, UNINSTALL_STRING_SIZE, csCommand))
            continue;
        _log.Line("UninstallString = %s", csCommand.GetString());
        CString csProgram, csArgs;
        if (!SplitUninstallCommand(csCommand, csProgram, csArgs)) {
            _log.Failure("%s names no program", csCommand.GetString());
            continue;
        }
        CString csPath;
        if (!ResolveProgram(csProgram, csPath)) {
            _log.Failure("%s is no file", csPath.GetString());
            continue;
        }
        CFileUtils fileUtils;
        DWORD dwFlags = UNINSTALL_MSI_LAUNCH_FLAGS;
        if (!fileUtils.DuZORFile(csPath)) {
            dwFlags |= UNINSTALL_LAUNCH_FOREIGN;
            _log.Line("CFileUtils::DuZORFile(%s) == FALSE", csPath.GetString());
        }
        if (!IsUninstallDone(StartAnApp(csProgram, csArgs, dwFlags, UNINSTALL_TIMEOUT_MS, NULL), TRUE)) {
            _log.Failure("%s did not uninstall, the entry stays", csPath.GetString());
            continue;
        }
        registry.DeleteKeyTree(csKey, FALSE, FALSE, TRUE);
        bRetVal = TRUE;
    }
    _log.Exit("KINIFile::UninstallMSIAppMode : bRetVal = %d", bRetVal);
    return bRetVal;
}
