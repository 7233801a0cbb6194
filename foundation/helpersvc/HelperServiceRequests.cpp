// The helper-service requests of the file toolbox: a program started in the logged-on user's
// session, the restart prompt's jobs, the driver rollback clean-up, the removal of the services,
// and the test for the maker's companion applications.
#include "foundation/files/CFileUtils.h"

#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "foundation/helpersvc/HelperServiceClient.h"
#include "foundation/helpersvc/HelperServiceCodes.h"
#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/log/LogScope.h"
#include "foundation/services/ServiceCodes.h"
#include "foundation/core/SystemClock.h"


namespace {

LPCSTR TextOrEmpty(LPCSTR psz) { return psz != NULL ? psz : ""; }

// Opens the service's pipe; when it does not answer, installs the service and waits until the
// fresh service serves it, for a short while.
BOOL OpenOrInstall(CHelperPipe& pipe, const HELPER_SERVICE_INFO& service, DWORD dwResourceSource)
{
    if (pipe.Open(service.pszPipeName))
        return TRUE;
    InstallHelperService(service, dwResourceSource);
    return pipe.OpenWhenServed(service.pszPipeName);
}

// The three values of the "c" request, in the view of the program's own accesses.
BOOL WriteRunAsUserValues(LPCSTR pszExeName, LPCSTR pszCmdArg)
{
    CString csExe = pszExeName;
    int nSlash = csExe.ReverseFind('\\');
    CString csFolder = nSlash >= 0 ? csExe.Left(nSlash) : csExe;
    CString csArgument = CString("  ") + TextOrEmpty(pszCmdArg);
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    registry.CreateKey(RUN_AS_USER_KEY);
    return registry.WriteString(RUN_AS_USER_KEY, RUN_AS_USER_CMD_VALUE, csExe, csExe.GetLength()) &&
           registry.WriteString(RUN_AS_USER_KEY, RUN_AS_USER_ARG_VALUE, csArgument, csArgument.GetLength()) &&
           registry.WriteString(RUN_AS_USER_KEY, RUN_AS_USER_DIR_VALUE, csFolder, csFolder.GetLength());
}

// When the service's program is in the helper folder, stops and deletes the service and deletes
// the program. TRUE when the program was there.
BOOL StopAndDeleteHelperService(CFileUtils& utils, HELPER_SERVICE_ID id, LPCSTR pszCaller, CLogScope& log)
{
    const HELPER_SERVICE_INFO& service = GetHelperServiceInfo(id);
    CString csProgram;
    BOOL bFileExist = GetHelperProgramPath(service.pszExeName, csProgram) && utils.IsFileExist(csProgram);
    log.Detail("%s : bFileExist = %d", pszCaller, bFileExist);
    if (bFileExist) {
        CService().StopAService(service.pszServiceName, TRUE);
        utils.DeleteAFile(csProgram, 0);
    }
    return bFileExist;
}

} // namespace

// Removes the "c" request's values; the key goes with the last of them.
void DeleteRunAsUserValues()
{
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    registry.DeleteValue(RUN_AS_USER_KEY, RUN_AS_USER_CMD_VALUE);
    registry.DeleteValue(RUN_AS_USER_KEY, RUN_AS_USER_ARG_VALUE);
    registry.DeleteValue(RUN_AS_USER_KEY, RUN_AS_USER_DIR_VALUE);
}

BOOL RunAsLoggedOnUserThroughHelperService(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD dwResourceSource)
{
    return CFileUtils().RunAsLoggedOnUser(pszExeName, pszCmdArg, dwResourceSource);
}

BOOL CFileUtils::RunAsLoggedOnUser(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD dwResourceSource)
{
    LOG_SCOPE("CFileUtils::RunAsLoggedOnUser : pszExeName = %s, pszCmdArg = %s, dwResourceSource = %lu",
              TextOrEmpty(pszExeName), TextOrEmpty(pszCmdArg), dwResourceSource);
    BOOL bRetVal = FALSE;
    CHelperPipe pipe;
    // The launcher hands over its program text in quotes; the service quotes the path itself, so
    // any other quote would make it a command line rather than one program path.
    CString csExe = pszExeName != NULL ? pszExeName : "";
    if (csExe.GetLength() >= 2 && csExe.GetAt(0) == '"' && csExe.GetAt(csExe.GetLength() - 1) == '"')
        csExe = csExe.Mid(1, csExe.GetLength() - 2);
    if (csExe.IsEmpty() || csExe.Find('"') >= 0) {
        _log.Failure("Invalid pszExeName");
    } else if (!OpenOrInstall(pipe, GetHelperServiceInfo(HELPER_YORSERVICE), dwResourceSource)) {
        _log.Failure("Failed CreateFile");
    } else if (!WriteRunAsUserValues(csExe, pszCmdArg)) {
        _log.Failure("Failed to write the RunAsLoggedOnUser values");
    } else if (!pipe.Send(HELPER_REQUEST_TEXT_RUN_COMMAND)) {
        _log.Failure("Failed WriteFile");
    } else {
        ClockSleep(HELPER_REQUEST_PAUSE_MS);
        bRetVal = TRUE;
    }
    pipe.Close();
    _log.Exit("CFileUtils::RunAsLoggedOnUser : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::UserModeExeFromService(LPCSTR pszCmdArg)
{
    LOG_SCOPE("CFileUtils::UserModeExeFromService : pszCmdArg = %s", TextOrEmpty(pszCmdArg));
    BOOL bRetVal = FALSE;
    CString csPrompt;
    if (GetHelperProgramPath(REBOOT_PROMPT_EXE, csPrompt) &&
        ExtractFromRCFile(REBOOT_PROMPT_RESOURCE_ID, csPrompt, TRUE))
        bRetVal = RunAsLoggedOnUser(csPrompt, pszCmdArg, 1);
    else
        _log.Failure("Failed ExtractFromRCFile");
    _log.Exit("CFileUtils::UserModeExeFromService : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::CloseAL3FromYORSrv()
{
    LOG_SCOPE("CFileUtils::CloseAL3FromYORSrv");
    BOOL bRetVal = UserModeExeFromService(REBOOT_PROMPT_CLOSE_AL3);
    _log.Exit("CFileUtils::CloseAL3FromYORSrv : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CFileUtils::DeleteRollbackFilesUsingYORSrv2()
{
    LOG_SCOPE("CFileUtils::DeleteRollbackFilesUsingYORSrv2");
    const HELPER_SERVICE_INFO& service = GetHelperServiceInfo(HELPER_YORSERVICE2);
    BOOL bRetVal = FALSE;
    // Always from a fresh service: the one of an earlier run may be an older program.
    CString csProgram;
    RunNetForHelperService("stop", service.pszServiceName);
    if (GetHelperProgramPath(service.pszExeName, csProgram))
        RunHelperProgram(csProgram, HELPER_SWITCH_REMOVE);
    CHelperPipe pipe;
    if (!OpenOrInstall(pipe, service, 0)) {
        _log.Failure("Failed CreateFile");
    } else if (!pipe.Send(HELPER_REQUEST_TEXT_DELETE_ROLLBACK)) {
        _log.Failure("Failed WriteFile");
    } else {
        ClockSleep(HELPER_REQUEST_PAUSE_MS);
        bRetVal = TRUE;
    }
    _log.Exit("CFileUtils::DeleteRollbackFilesUsingYORSrv2 : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CFileUtils::UnloadYORService()
{
    LOG_SCOPE("CFileUtils::UnloadYORService");
    if (StopAndDeleteHelperService(*this, HELPER_YORSERVICE, "CFileUtils::UnloadYORService", _log))
        DeleteRunAsUserValues();
}

void CFileUtils::UnloadYORService2()
{
    LOG_SCOPE("CFileUtils::UnloadYORService2");
    if (StopAndDeleteHelperService(*this, HELPER_YORSERVICE2, "CFileUtils::UnloadYORService2", _log)) {
        CRegistryKey registry(HKEY_LOCAL_MACHINE, GetRunningProgramView());
        registry.DeleteKeyTree(CString(SERVICES_REGISTRY_KEY "\\YORService2"), TRUE, FALSE, TRUE);
    }
}

BOOL CFileUtils::IsTLVRAddOnAppInstalled(DWORD eTLVRAddOnApp)
{
    LOG_SCOPE("CFileUtils::IsTLVRAddOnAppInstalled : eTLVRAddOnApp = %lu", eTLVRAddOnApp);
    LPCSTR pszApp = eTLVRAddOnApp == TLVR_ADDON_AL3 ? TLVR_ADDON_AL3_PATH
                    : eTLVRAddOnApp == TLVR_ADDON_EDDY ? TLVR_ADDON_EDDY_PATH
                                                        : NULL;
    BOOL bRetVal = FALSE;
    CString csProgramFiles;
    CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    if (pszApp != NULL && registry.ReadString(CString(PROGRAM_FILES_KEY), PROGRAM_FILES_VALUE, csProgramFiles) > 0)
        bRetVal = IsFileExist(csProgramFiles + pszApp);
    _log.Exit("CFileUtils::IsTLVRAddOnAppInstalled : bRetVal = %d", bRetVal);
    return bRetVal;
}
