// The removal of the maker's earlier control-panel application when it was installed as a UWP
// package, with its companion services, processes, scheduled tasks and files. The package full name
// comes from the support service's record or the package folder's name: it is used only as one
// (UWPPackageCommands.h); otherwise nothing is stopped or removed. Processes end by their exact
// executable name only.
#include "install/engine/CInstall.h"

#include "device/inf/CInf.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/FileList.h"
#include "foundation/files/HeldPath.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/StopByExactName.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/system/SystemTools.h"
#include "foundation/system/UWPPackageCommands.h"
#include "setupfile/apps/QvYORSvc.h"

#include <shlobj.h>

namespace {

// The record of the installed application: the full path of a file inside its package folder.
#define UWP_RECORD_VALUE_AL3 "AL3"
#define UWP_RECORD_VALUE_ALII "ALII"
// A recorded path of this length or more is treated as no path. It then gives no package name, and
// the removal ends before anything is stopped.
constexpr int UWP_RECORD_PATH_MAX = 260;
#define UWP_PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define UWP_PROGRAM_FILES_VALUE "ProgramFilesDir"
#define UWP_MAKER_FOLDER "\\Telvoric"
#define UWP_DATA_FILE "\\Telvoric\\Eddy\\data.sqlite"
#define UWP_SCHTASKS_TOOL "schtasks.exe"
// Each tool's wait: SpawnApp waits twice the time-out it is given.
constexpr DWORD UWP_TOOL_LIMIT_MS = 240000;
constexpr DWORD UWP_PAUSE_MS = 1000;

const char* const kServicesStopped[] = {"RuDazOvu", "QvAudioSvc", "ZuVedeVar", "alservice"};
const char* const kAppProcesses[] = {"Eddy.exe", "EddyTray.exe", "Auralith3.exe", "Auralith.exe"};
const char* const kMicPerchProcesses[] = {"MicPerch.exe", "MicPerch64.exe"};
// The /f switch deletes without a question, which nobody could answer because the tool runs
// hidden.
const char* const kMicPerchTasks[] = {"/delete /tn \\Microsoft\\Windows\\Telvoric\\MicPerch /f",
                                      "/delete /tn \\Microsoft\\Windows\\Telvoric /f"};
const char* const kMicPerchFiles[] = {"\\MicPerch.xml", "\\MicPerch.exe", "\\MicPerch64.xml", "\\MicPerch64.exe"};
#define UWP_ALSRV_PROCESS "ALSrv.exe"
const char* const kALSrvTasks[] = {"/delete /tn \\Microsoft\\Windows\\Telvoric\\AL2 /f",
                                   "/delete /tn \\Microsoft\\Windows\\Telvoric /f"};
#define UWP_ALSRV_FILE "\\ALSrv.exe"

// A tool run waiting and hidden; TRUE when it was started.
BOOL RunTool(CFileUtils& files, const CString& csProgram, const CString& csArgs, CLogScope& log)
{
    // Half the limit is passed because the wait is doubled inside: 120000 ms given makes 240000 ms
    // at most.
    const DWORD dwSpawn = files.SpawnApp(csProgram.GetString(), csArgs.GetString(), TRUE, FALSE,
                                         UWP_TOOL_LIMIT_MS / 2, SW_HIDE, 0);
    // Only a tool that could not be started gives FALSE. Its result, with the started bit masked
    // out, goes to the log and is not judged.
    if (!(dwSpawn & SPAWNAPP_STARTED)) {
        log.Failure("FAILED to start %s %s", csProgram.GetString(), csArgs.GetString());
        return FALSE;
    }
    log.Line("%s %s : %lu", csProgram.GetString(), csArgs.GetString(), dwSpawn & ~SPAWNAPP_STARTED);
    return TRUE;
}

// The package full name: the folder that holds the file of the path.
CString PackageOfPath(const CString& csPath)
{
    // For "C:\Apps\Pkg_1.0\AL3.exe" the file name is cut off first and the last folder, "Pkg_1.0",
    // is returned. A path without a folder gives an empty string, which the caller's command
    // builders then have to refuse.
    const int nLast = csPath.ReverseFind('\\');
    if (nLast <= 0)
        return CString();
    const CString csFolder = csPath.Left(nLast);
    return csFolder.Mid(csFolder.ReverseFind('\\') + 1);
}

} // namespace

// Tries each listed file of the setup folder as an INF and stops at the first that fits the
// device, names a package path and has that package on disk. A file that fails one of these steps
// is passed over. csPNPIDFromRQI must be filled before the call.
BOOL CInstall::IsInstallUWPPackageCase()
{
    LOG_SCOPE("CInstall::IsInstallUWPPackageCase");
    const CString csFolder(m_pSetupParms->szSetupSrcDir);
    CStringList cslFiles;
    GetFileList(cslFiles, csFolder + "*.*", FALSE, TRUE, TRUE);
    for (POSITION pos = cslFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csFile = cslFiles.GetNext(pos);
        CInf inf;
        char szSection[INF_FIELD_SIZE] = "";
        CString csPackagePath;
        if (!inf.Initialize(csFile.GetString(), TRUE) ||
            !inf.SetupForHardwareID(m_pSetupParms->csPNPIDFromRQI.GetString(), szSection) ||
            !inf.GetUWPPackagePath(szSection, csPackagePath))
            continue;
        // The path comes from the INF and is joined to the setup folder, so only a relative one is
        // accepted; the join would make no sense for a full path.
        if (!CINIFile::IsPackageRelativePath("PACKAGEPATH", csPackagePath.GetString()))
            continue;
        const CString csTestFile = csFolder + csPackagePath;
        _log.Line("csTestFile = %s", csTestFile.GetString());
        if (CFileUtils::IsFileExist(csTestFile)) {
            _log.Exit("CInstall::IsInstallUWPPackageCase : bRetVal = 1");
            return TRUE;
        }
    }
    _log.Exit("CInstall::IsInstallUWPPackageCase : bRetVal = 0");
    return FALSE;
}

// Returns TRUE only when both removal tools were started. The checks come first, and the services
// and processes are touched only after both commands could be built.
BOOL CInstall::UninstallUWPPackage()
{
    LOG_SCOPE("CInstall::UninstallUWPPackage");
    if (!IsInstallUWPPackageCase()) {
        _log.Exit("CInstall::UninstallUWPPackage : bRetVal = 0 (the package installs no UWP application)");
        return FALSE;
    }
    CRegistryKey programFiles(HKEY_LOCAL_MACHINE, GetProgramFilesDirView());
    CString csProgramFiles;
    // This clearing of empty folders needs no package name, so it also takes place when the
    // function later returns for want of one.
    if (programFiles.ReadString(UWP_PROGRAM_FILES_KEY, UWP_PROGRAM_FILES_VALUE, csProgramFiles) > 0)
        CFileUtils().DeleteLowerEmptyFolders((csProgramFiles + UWP_MAKER_FOLDER).GetString(), TRUE);

    CString csPath;
    CRegistryKey record(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    // The sources are tried in order: the AL3 value, the ALII value, then the package folder found
    // on disk. The folder gets a program name appended so that it has the same form as a record
    // and PackageOfPath can cut the file name off again.
    if (record.ReadString(QVYOR_STATE_KEY, UWP_RECORD_VALUE_AL3, csPath) <= 0 &&
        record.ReadString(QVYOR_STATE_KEY, UWP_RECORD_VALUE_ALII, csPath) <= 0) {
        char szFolder[QVYOR_FOLDER_SIZE] = "";
        if (FindInstalledUWPPackageFolder(szFolder))
            csPath = CString(szFolder) + "\\" QVYOR_PACKAGE_PROGRAM;
    }
    _log.Line("csUWPFolderFile = %s", csPath.GetString());
    const CString csAppId = csPath.GetLength() < UWP_RECORD_PATH_MAX ? PackageOfPath(csPath) : CString();
    _log.Line("csAppId = %s", csAppId.GetString());
    CString csPowerShell, csPowerShellArgs, csDism, csDismArgs;
    // Both commands are built before the first service is stopped. If either is refused, the
    // earlier application stays installed and running.
    if (!BuildRemoveAppxPackageCommand(csAppId.GetString(), csPowerShell, csPowerShellArgs) ||
        !BuildRemoveProvisionedPackageCommand(csAppId.GetString(), csDism, csDismArgs)) {
        _log.Failure("no package full name of the allowed characters: nothing stopped or removed");
        _log.Exit("CInstall::UninstallUWPPackage : bRetVal = 0");
        return FALSE;
    }

    CFileUtils files;
    CService service;
    for (const char* pszService : kServicesStopped)
        service.StopAService(pszService, FALSE);
    for (const char* pszProcess : kAppProcesses)
        StopProcessesByExactName(pszProcess);
    char szCommonData[MAX_PATH] = "";
    if (SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, szCommonData))) {
        // Users may create folders in the common data folder: never deleted through a link there.
        const CString csData = CString(szCommonData) + UWP_DATA_FILE;
        CString csRefusedAt;
        // A file that is not there counts as success, so only a deletion that was tried and failed
        // is logged.
        const DWORD dwError = files.IsFileExist(csData) ? DeleteFileWithoutFollowing(csData, -1, csRefusedAt)
                                                        : static_cast<DWORD>(ERROR_SUCCESS);
        if (dwError != ERROR_SUCCESS)
            _log.Failure("FAILED to delete %s : %lu (at %s)", csData.GetString(), static_cast<unsigned long>(dwError),
                         csRefusedAt.GetString());
    }
    for (const char* pszProcess : kMicPerchProcesses)
        StopProcessesByExactName(pszProcess);
    CString csSchTasks;
    CString csSystem;
    // Both the tool's path and the folder are needed. If one is missing, the task and file steps
    // are skipped, while the processes are still ended and the package is still removed.
    const BOOL bTools = GetSystemToolPath(UWP_SCHTASKS_TOOL, csSchTasks) && GetCompanionProgramFolder(csSystem);
    if (bTools) {
        for (const char* pszArgs : kMicPerchTasks)
            RunTool(files, csSchTasks, pszArgs, _log);
        for (const char* pszFile : kMicPerchFiles)
            files.DeleteAFile(csSystem + pszFile, 0);
    }
    // Windows does not delete the file of a running program, so the process has to end before its
    // executable is deleted below.
    StopProcessesByExactName(UWP_ALSRV_PROCESS);
    if (bTools) {
        for (const char* pszArgs : kALSrvTasks)
            RunTool(files, csSchTasks, pszArgs, _log);
        files.DeleteAFile(csSystem + UWP_ALSRV_FILE, 0);
    }

    BOOL bRetVal = FALSE;
    ClockSleep(UWP_PAUSE_MS);
    // The second tool runs only if the first could be started, and its start decides the return
    // value. A tool that started but reported an error still counts here; its number is in the
    // log.
    if (RunTool(files, csPowerShell, csPowerShellArgs, _log)) {
        ClockSleep(UWP_PAUSE_MS);
        bRetVal = RunTool(files, csDism, csDismArgs, _log);
    }
    _log.Exit("CInstall::UninstallUWPPackage : bRetVal = %d", bRetVal);
    return bRetVal;
}
