// The DCH uninstall's companion removal, after the devices went: the UWP control-panel
// application with its services, processes, tasks and files, the separately installed driver
// packages (DCHDriverPackages.cpp), and the companion audio application's data files.
#include "uninstall/run/CUninstall.h"

#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/LinkChecks.h"
#include "foundation/files/PathText.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/UWPPackageCommands.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "uninstall/run/DCHCompanionNames.h"

#include <shlobj.h>

namespace {

// Runs a program and waits for it; FALSE when it could not be started.
BOOL RunCommand(const CString& csProgram, LPCSTR pszArgs, CLogScope& log)
{
    const DWORD dwSpawn = CFileUtils().SpawnApp(csProgram.GetString(), pszArgs, TRUE, FALSE, DCH_COMMAND_WAIT_MS / 2,
                                                SPAWNAPP_SHOW_HIDDEN, 0);
    log.Line("%s %s : 0x%lx", csProgram.GetString(), pszArgs, dwSpawn);
    return (dwSpawn & SPAWNAPP_STARTED) != 0;
}

// Runs a system tool by full path and waits for it; FALSE when it could not be started.
BOOL RunSystemTool(LPCSTR pszTool, LPCSTR pszArgs, CLogScope& log)
{
    CString csTool;
    if (!GetSystemToolPath(pszTool, csTool)) {
        log.Failure("the system folder cannot be read: %s not run", pszTool);
        return FALSE;
    }
    return RunCommand(csTool, pszArgs, log);
}

// The file the UWP application was recorded with, else the first package folder that holds its
// program; empty when neither is there.
CString FindUWPFolderFile(const CString& csProgramFiles)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    CString csPath;
    for (LPCSTR pszValue : DCH_APP_PATH_VALUES) {
        if (key.ReadBoundedString(DCH_APP_KEY, pszValue, MAX_PATH, csPath) && !csPath.IsEmpty())
            return csPath;
    }
    // The folder names as the file system spells them: a package full name keeps its case.
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA(csProgramFiles + DCH_WINDOWSAPPS_FOLDER "*", &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return CString();
    CString csFile;
    do {
        const CString csName = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || csName == "." || csName == "..")
            continue;
        const CString csCandidate = csProgramFiles + DCH_WINDOWSAPPS_FOLDER + csName + "\\" DCH_APP_PROGRAM;
        if (GetFileAttributesA(csCandidate.GetString()) != INVALID_FILE_ATTRIBUTES)
            csFile = csCandidate;
    } while (csFile.IsEmpty() && FindNextFileA(hFind, &found));
    FindClose(hFind);
    return csFile;
}

// A companion's file in the folder the companions are installed in.
void DeleteSystemFile(LPCSTR pszFile)
{
    CString csFolder;
    if (!GetCompanionProgramFolder(csFolder))
        return;
    const CString csPath = csFolder + "\\" + pszFile;
    if (GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES)
        CFileUtils().DeleteAFile(csPath, 0);
}

// PowerShell's removal of the package, then dism's of its provisioned copy; FALSE when either
// could not be started (or the name is no package full name).
BOOL RemoveUWPPackage(const CString& csAppId, CLogScope& log)
{
    CString csProgram;
    CString csArgs;
    if (!BuildRemoveAppxPackageCommand(csAppId.GetString(), csProgram, csArgs) || !RunCommand(csProgram, csArgs, log))
        return FALSE;
    ClockSleep(DCH_SETTLE_MS);
    if (!BuildRemoveProvisionedPackageCommand(csAppId.GetString(), csProgram, csArgs) ||
        !RunCommand(csProgram, csArgs, log))
        return FALSE;
    ClockSleep(DCH_SETTLE_MS);
    return TRUE;
}

// One data file of the companion audio application: deleted through its folders held from the
// drive down, its emptied folders up to, not including, the data root. Users may create folders in
// the common data folder: a link on the way is never followed, and a file that stays is left for the
// restart, with its data folder, only where nobody but administrators could put a link in its place.
void RemoveDataFile(const CString& csFile, const CString& csDataRoot, CLogScope& log)
{
    if (GetFileAttributesA(csFile.GetString()) == INVALID_FILE_ATTRIBUTES)
        return;
    const BOOL bAdminOnly = IsInsideAdminOnlyTree(csFile.GetString());
    CString csRefusedAt;
    const DWORD dwError = DeleteFileWithoutFollowing(csFile, HeldPathDepth(csDataRoot), csRefusedAt);
    if (dwError == ERROR_SUCCESS || dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
        return;
    if (dwError == LINK_REFUSED_REPARSE_POINT) {
        log.Failure("a link at %s, nothing deleted through it : %s", csRefusedAt.GetString(), csFile.GetString());
        return;
    }
    if (!bAdminOnly) {
        log.Failure("not deleted (error %lu), outside an administrators-only folder never left for the restart : %s",
                    static_cast<unsigned long>(dwError), csFile.GetString());
        return;
    }
    log.Line("left for the restart : %s", csFile.GetString());
    CFileUtils fileUtils;
    fileUtils.DeletePathOnReboot(csFile);
    fileUtils.DeleteFolderOnReboot(FolderOf(csFile));
}

void RemoveDataFiles(const CString& csProgramFiles, CLogScope& log)
{
    char szCommon[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, szCommon))) {
        const CString csFolder = CString(szCommon) + DCH_EDDY_FOLDER;
        for (LPCSTR pszFile : DCH_EDDY_COMMON_FILES)
            RemoveDataFile(csFolder + pszFile, szCommon, log);
    }
    if (!csProgramFiles.IsEmpty())
        RemoveDataFile(csProgramFiles + DCH_EDDY_FOLDER + DCH_EDDY_PROGRAM_FILES_FILE, csProgramFiles, log);
}

} // namespace

void CUninstall::UninstallDCHUComponents()
{
    LOG_SCOPE("CUninstall :: UninstallDCHUComponents");
    if ((m_pSetupParms->dwMode & UNINSTALL_DCH_MODE) == 0)
        return;
    // The companions of a 64-bit system lie in its native folders.
    CString csProgramFiles;
    if (GetNativeProgramFilesFolder(csProgramFiles))
        CFileUtils().DeleteLowerEmptyFolders(csProgramFiles + DCH_MAKER_FOLDER, FALSE);

    const CString csUWPFolderFile = FindUWPFolderFile(csProgramFiles);
    if (csUWPFolderFile.IsEmpty()) {
        _log.Line("no UWP application found: nothing removed");
        RetryKeptDCHDriverPackages();
        return;
    }
    _log.Line("csUWPFolderFile = %s", csUWPFolderFile.GetString());
    const int nLast = csUWPFolderFile.ReverseFind('\\');
    const int nBefore = nLast > 0 ? csUWPFolderFile.Left(nLast).ReverseFind('\\') : -1;
    if (nBefore < 0) {
        _log.Failure("no package folder in the path: nothing removed");
        RetryKeptDCHDriverPackages();
        return;
    }
    const CString csAppId = csUWPFolderFile.Mid(nBefore + 1, nLast - nBefore - 1);
    _log.Line("csAppId = %s", csAppId.GetString());
    if (!IsUWPPackageFullName(csAppId.GetString())) {
        _log.Failure("not a package full name: nothing stopped or removed");
        RetryKeptDCHDriverPackages();
        return;
    }

    CService service;
    for (LPCSTR pszService : DCH_SERVICES_FIRST)
        service.StopAService(pszService, TRUE);
    for (LPCSTR pszProcess : DCH_PROCESSES)
        KillThisGuy(pszProcess);
    RunSystemTool(DCH_TASK_TOOL, DCH_TASK_MICPERCH, _log);
    RunSystemTool(DCH_TASK_TOOL, DCH_TASK_FOLDER, _log);
    for (LPCSTR pszFile : DCH_MICPERCH_FILES)
        DeleteSystemFile(pszFile);
    KillThisGuy(DCH_AL_PROCESS);
    RunSystemTool(DCH_TASK_TOOL, DCH_TASK_AL2, _log);
    RunSystemTool(DCH_TASK_TOOL, DCH_TASK_FOLDER, _log);
    DeleteSystemFile(DCH_AL_PROCESS);
    ClockSleep(DCH_SETTLE_MS);

    if (RemoveUWPPackage(csAppId, _log)) {
        service.StopAService(DCH_SERVICE_LAST, TRUE);
        for (LPCSTR pszFile : DCH_SERVICE_LAST_FILES)
            DeleteSystemFile(pszFile);
        RemoveDCHUDriverPackages();
        CRegistryKey(HKEY_LOCAL_MACHINE, GetProgramOwnView()).DeleteKeyTree(DCH_APP_KEY, FALSE, FALSE, TRUE);
    } else {
        RetryKeptDCHDriverPackages();
    }
    RemoveDataFiles(csProgramFiles, _log);
}
