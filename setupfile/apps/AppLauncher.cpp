// The launcher of one install-app section: each application line becomes a program path and
// arguments, passes the line's conditions, and is started, deferred or recorded for the next
// log-on; a started program gets its follow-up (abort request, services, Add/Remove binding).
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/Conversions.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/log/Logger.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/services/CService.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemFolders.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/CINIFile.h"
#include "setupfile/EnginePlatform.h"
#include "setupfile/apps/AppLaunchCodes.h"

#include <cstring>

struct KINIFile::APP_LINE {
    char aszField[APP_FIELD_COUNT][INF_FIELD_SIZE] = {};
    BOOL abPresent[APP_FIELD_COUNT] = {};
    CString csCabinetFolder;  // the fresh extraction folder of a cabinet line

    LPCSTR Field(DWORD dwField) const { return abPresent[dwField] ? aszField[dwField] : ""; }
    // An empty field counts as absent.
    BOOL Has(DWORD dwField) const { return abPresent[dwField] && aszField[dwField][0] != '\0'; }
};

struct KINIFile::APP_LINE_STATE {
    DWORD dwStartTimeOut = 0;
    DWORD dwDeviceWait = APP_DEVICE_WAIT_MS;
    DWORD dwPrevTaskResult = 0;
    DWORD dwRetVal = 0;
};

namespace {

// Seconds of a time-out field beyond which the milliseconds (times the Device Guard factor) would
// not fit a DWORD; such a value is refused and the previous time-out kept.
constexpr DWORD APP_TIMEOUT_MAX_SECONDS = 0xFFFFFFFFu / (1000u * APP_START_TIMEOUT_DEVICE_GUARD_FACTOR);

// Setup programs of the maker's applications whose running process has another name.
struct CHECK_EXE_ALIAS {
    const char* pszSetupMark;
    const char* pszProcess32;
    const char* pszProcess64;
};
const CHECK_EXE_ALIAS kCheckExeAliases[] = {
    {"MICPERCH\\SETUP.EXE", "MicPerch.exe", "MicPerch64.exe"},
    {"EDDY\\SETUP.EXE", "Eddy.exe", "Eddy.exe"},
    {"AL3\\SETUP.EXE", "Auralith3.exe", "Auralith3.exe"},
};

CString WithoutQuotes(const CString& csText)
{
    CString csCopy(csText);
    csCopy.Remove('"');
    return csCopy;
}

// The file name of a path, upper-cased, without double quotes.
CString UpperBaseName(const CString& csPath)
{
    CString csName = WithoutQuotes(csPath);
    csName = csName.Mid(csName.ReverseFind('\\') + 1);
    csName.MakeUpper();
    csName.Trim();
    return csName;
}

// A named object exists also when this run may not open it.
BOOL IsNamedMutexPresent(LPCSTR pszName)
{
    CKernelHandle hMutex(OpenMutexA(SYNCHRONIZE, FALSE, pszName));
    const DWORD dwError = GetLastError();
    return hMutex.IsValid() || dwError == ERROR_ACCESS_DENIED;
}

// Another process whose program file is named exactly so (upper case).
BOOL IsProcessNameRunning(const CString& csUpperName)
{
    const DWORD dwOwnId = GetCurrentProcessId();
    BOOL bFound = FALSE;
    WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
        bFound = entry.th32ProcessID != dwOwnId && UpperBaseName(csExeName) == csUpperName;
        return bFound;
    });
    return bFound;
}

// A seconds field as milliseconds times the factor; FALSE (logged) for a value that does not fit.
BOOL ReadSecondsField(BOOL bPresent, LPCSTR pszText, DWORD dwFactor, DWORD& dwMs, CLogScope& log)
{
    if (!bPresent) {
        return FALSE;
    }
    const DWORD dwSeconds = ConvertStrToNum(pszText);
    if (dwSeconds > APP_TIMEOUT_MAX_SECONDS) {
        log.Failure("time-out out of range, the previous value is kept: %s", pszText);
        return FALSE;
    }
    dwMs = dwSeconds * 1000 * dwFactor;
    return TRUE;
}

// Flag APP_LAUNCH_REMOVE_PRODUCT_FIRST: the first installed product of that display name that has
// an uninstall command is removed by msiexec's "/X" before the line's own arguments.
void AddRemoveProductArguments(LPCSTR pszDisplayName, CString& csArgs, CLogScope& log)
{
    CRegistryKey registry(HKEY_LOCAL_MACHINE, 0);
    KStringList subKeys;
    registry.EnumSubKeys(APP_UNINSTALL_ROOT, &subKeys);
    for (KPOSITION pos = subKeys.GetHeadPosition(); pos != NULL;) {
        const CString csSubKey = subKeys.GetNext(pos);
        const CString csPath = CString(APP_UNINSTALL_ROOT "\\") + csSubKey;
        CString csName;
        CString csUninstall;
        if (!registry.ReadBoundedString(csPath, "DisplayName", APP_DISPLAY_NAME_SIZE, csName) ||
            csName.CompareNoCase(pszDisplayName) != 0 ||
            !registry.ReadBoundedString(csPath, "UninstallString", APP_DISPLAY_NAME_SIZE, csUninstall)) {
            continue;
        }
        // The key name becomes one argument: a blank or quote in it would split or end it.
        if (csSubKey.FindOneOf(" \"") >= 0) {
            log.Failure("product key name not usable as an argument: %s", csSubKey.GetString());
            continue;
        }
        csArgs = APP_MSI_UNINSTALL_SWITCH + csSubKey + " " + csArgs;
        log.Line("csRemoveProduct = %s", csSubKey.GetString());
        return;
    }
}

} // namespace

DWORD KINIFile::InstallDefinedApps2(LPCSTR pszInstallAppSection, LPCSTR pszInstallTag, DWORD dwPassMode)
{
    LOG_SCOPE("KINIFile::InstallDefinedApps2 : pszInstallAppSection = %s, pszInstallTag = %s, dwPassMode = %lX",
              pszInstallAppSection, pszInstallTag, dwPassMode);
    APP_LINE_STATE state;
    state.dwStartTimeOut = IsDeviceGuardCase() ? APP_START_TIMEOUT_DEVICE_GUARD_MS : APP_START_TIMEOUT_MS;
    for (DWORD k = 0; RunInstallAppLine(pszInstallAppSection, pszInstallTag, dwPassMode, k, state); ++k) {
    }
    _log.Exit("KINIFile::InstallDefinedApps2 : dwRetVal = %d", (int)state.dwRetVal);
    return state.dwRetVal;
}

BOOL KINIFile::RunInstallAppLine(LPCSTR pszSection, LPCSTR pszKey, DWORD dwPassMode, DWORD dwLine,
                                 APP_LINE_STATE& state)
{
    APP_LINE line;
    // A line without a command ends the section, even when complete lines follow.
    if (!GetLineFieldWhere(pszSection, pszKey, 0, line.aszField[APP_FIELD_COMMAND], APP_FIELD_COMMAND, dwLine) ||
        line.aszField[APP_FIELD_COMMAND][0] == '\0') {
        return FALSE;
    }
    LOG_SCOPE("KINIFile::RunInstallAppLine : dwLine = %lu", dwLine);
    for (DWORD n = 0; n < APP_FIELD_COUNT; ++n) {
        line.abPresent[n] = GetLineFieldWhere(pszSection, pszKey, 0, line.aszField[n], n, dwLine);
    }
    _log.Line("szInstallAppType = %s", line.Field(APP_FIELD_TYPE));
    _log.Line("szRootPath = %s", line.Field(APP_FIELD_COMMAND));
    DWORD dwFlags = line.Has(APP_FIELD_FLAGS) ? ConvertStrToNum(line.aszField[APP_FIELD_FLAGS]) : 0;
    _log.Line("Flags: szBuffer = %s, dwFlags = %lX", line.Field(APP_FIELD_FLAGS), dwFlags);
    ReadSecondsField(line.Has(APP_FIELD_START_TIMEOUT), line.aszField[APP_FIELD_START_TIMEOUT],
                     IsDeviceGuardCase() ? APP_START_TIMEOUT_DEVICE_GUARD_FACTOR : 1, state.dwStartTimeOut, _log);
    ReadSecondsField(line.Has(APP_FIELD_DEVICE_WAIT), line.aszField[APP_FIELD_DEVICE_WAIT], 1,
                     state.dwDeviceWait, _log);
    _log.Line("dwStartAppTimeOut = %lu, dwDeviceWait = %lu", state.dwStartTimeOut, state.dwDeviceWait);

    CheckIfNGENPath(line.aszField[APP_FIELD_COMMAND], dwFlags);
    CString csArgs = line.Field(APP_FIELD_ARGUMENTS);
    if (dwFlags & APP_LAUNCH_REMOVE_PRODUCT_FIRST) {
        AddRemoveProductArguments(line.Field(APP_FIELD_REMOVE_PRODUCT), csArgs, _log);
    }
    CString csUpperCommand(line.Field(APP_FIELD_COMMAND));
    csUpperCommand.MakeUpper();
    if (csUpperCommand.Find(".MSI") >= 0 && csUpperCommand.Find(".EXE") < 0) {
        dwFlags |= APP_LAUNCH_MSI;
    }
    CString csProgram;
    if (!BuildAppCommand(line, csProgram, csArgs, dwFlags)) {
        return TRUE;
    }
    char szRepairArgs[INI_TEXT_SIZE] = {};
    if (ISRepairWA(line.Field(APP_FIELD_COMMAND), szRepairArgs)) {
        csArgs += szRepairArgs;
    }

    BOOL bStart = TRUE;
    BOOL bDeferred = FALSE;
    if (dwFlags & (APP_LAUNCH_WAIT_HD_AUDIO | APP_LAUNCH_WAIT_USB_AUDIO)) {
        WaitUntilTelvoricAudioDeviceRunning(dwFlags, state.dwDeviceWait);
    }
    if ((dwFlags & APP_LAUNCH_SECOND_PASS) != (dwPassMode & APP_LAUNCH_SECOND_PASS)) {
        _log.Line("left for the other application pass");
        m_bInstallAppDeferred = TRUE;
        bStart = FALSE;
    }
    if ((dwPassMode & (APP_PASS_UNINSTALL | APP_PASS_NO_COINSTALLER_DEFER)) == 0) {
        if (m_pSetupParms == NULL) {
            _log.Line("m_pSetupParms == NULL");
        } else if ((dwFlags & APP_LAUNCH_DEFER_FROM_COINSTALLER) && (m_pSetupParms->dwSetupConfig & FROM_RQI) &&
                   GetEnginePlatform().pfnGetOSPlatform() >= OS_WINVISTA) {
            _log.Line("bInstallAppDeferred (1) == TRUE");
            bDeferred = TRUE;
        }
    }
    if (dwFlags & (INSTALL_APP_DISABLE_ON_NETWORK_DISABLED | INSTALL_APP_DISABLE_ON_NETWORK_INTRANET_ONLY_ENABLED |
                   INSTALL_APP_DISABLE_ON_NETWORK_INTERNET_ENABLED)) {
        const DWORD dwState = GetEnginePlatform().pfnGetNetworkConnectStatus();
        const struct {
            DWORD dwFlag;
            DWORD dwState;
            const char* pszName;
        } networkRules[] = {
            {INSTALL_APP_DISABLE_ON_NETWORK_DISABLED, NETWORK_STATUS_NO_CONNECTION,
             "INSTALL_APP_DISABLE_ON_NETWORK_DISABLED"},
            {INSTALL_APP_DISABLE_ON_NETWORK_INTRANET_ONLY_ENABLED, NETWORK_STATUS_INTRANET_ONLY,
             "INSTALL_APP_DISABLE_ON_NETWORK_INTRANET_ONLY_ENABLED"},
            {INSTALL_APP_DISABLE_ON_NETWORK_INTERNET_ENABLED, NETWORK_STATUS_INTERNET,
             "INSTALL_APP_DISABLE_ON_NETWORK_INTERNET_ENABLED"},
        };
        for (const auto& rule : networkRules) {
            if ((dwFlags & rule.dwFlag) && dwState == rule.dwState) {
                _log.Line("bStartAppOK == FALSE (%s)", rule.pszName);
                bStart = FALSE;
            }
        }
    }
    AddOwnProgramArguments(csProgram, csArgs, dwFlags);
    if (bStart && (dwFlags & CHECK_EXE_BEFORE_INSTALL) && IsCheckExeRunning(line, csProgram)) {
        bStart = FALSE;
    }
    if (!bStart) {
        return TRUE;
    }
    UpdateProgBarAppIndex((int)dwLine + 1);
    if (!bDeferred) {
        bDeferred = IsDeferredForDeviceInstall(dwFlags);
    }
    if (dwFlags & APP_LAUNCH_RUN_ONCE) {
        SetupRunOnceApp(csProgram, csArgs);
        return TRUE;
    }
    const BOOL bAddRemove = (dwFlags & APP_LAUNCH_ADD_REMOVE_INFO) != 0;
    if (bDeferred) {
        RecordDeferStartAnApp(csProgram + " " + csArgs, dwFlags, bAddRemove ? line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME) : "",
                              bAddRemove ? line.Field(APP_FIELD_UNINSTALL_ARGS) : "");
        return TRUE;
    }
    // Only a line that really starts now may be handled by the task workaround: one deferred or
    // left for another pass must not run its task early.
    state.dwPrevTaskResult =
        CheckForTaskSchedulerDelayWA(csProgram, csArgs, dwFlags, state.dwStartTimeOut, state.dwPrevTaskResult);
    if (state.dwPrevTaskResult != 0) {
        return TRUE;
    }
    const BOOL bNamed = bAddRemove && line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME)[0] != '\0';
    const DWORD dwResult = StartAnApp(csProgram, csArgs, dwFlags, state.dwStartTimeOut,
                                      bNamed ? line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME) : NULL);
    if ((dwResult & SPAWNAPP_STARTED) == 0 || (dwFlags & APP_LAUNCH_ON_REBOOT) != 0) {
        return TRUE;
    }
    state.dwRetVal |= FollowUpStart(line, csProgram, csArgs, dwFlags, dwResult & ~SPAWNAPP_STARTED);
    return (state.dwRetVal & APP_LAUNCH_ABORT) == 0;
}

BOOL KINIFile::BuildAppCommand(APP_LINE& line, CString& csProgram, CString& csArgs, DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::BuildAppCommand");
    const CString csCommand = line.Field(APP_FIELD_COMMAND);
    // A cabinet is extracted first, so that its program is found and started where it lies.
    if (line.Has(APP_FIELD_CABINET)) {
        char szOwnFolder[MAX_PATH] = {};
        char szTemp[MAX_PATH] = {};
        CString csFolder;
        if (!CINIFile::IsPackageRelativePath("CabFile", line.aszField[APP_FIELD_CABINET]) ||
            !GetModuleFolder(szOwnFolder, FALSE) || !GetWindowsTempFolder(szTemp, MAX_PATH, TRUE) ||
            !CreateUniqueAdminOnlyFolder(szTemp, APP_CABINET_FOLDER_PREFIX, csFolder)) {
            _log.Failure("no extraction folder for the cabinet %s, line skipped", line.aszField[APP_FIELD_CABINET]);
            return FALSE;
        }
        const CString csCabinet = CString(szOwnFolder) + line.aszField[APP_FIELD_CABINET];
        if (!ExtractCabFile(csCabinet, csFolder, NULL)) {
            _log.Failure("the cabinet %s was not extracted, line skipped", csCabinet.GetString());
            CFileUtils().DeleteFolder(csFolder, 0);
            return FALSE;
        }
        line.csCabinetFolder = csFolder;
    }
    const BOOL bMsi = (dwFlags & APP_LAUNCH_MSI) != 0;
    CString csPath;  // the program, or the MSI package, without quotes
    if ((dwFlags & APP_LAUNCH_AS_WRITTEN) && !bMsi) {
        csProgram = csCommand;
    } else if (!line.csCabinetFolder.IsEmpty()) {
        csPath = line.csCabinetFolder + "\\" + csCommand;
    } else if (csCommand.Find(':') >= 0) {
        csPath = csCommand;
    } else {
        CString csFolder = GetINFFilePath();
        _log.Line("CInf::GetINFFilePath() = %s", csFolder.GetString());
        if (csFolder.IsEmpty() || csFolder[csFolder.GetLength() - 1] != '\\') {
            csFolder += "\\";
        }
        csPath = csFolder + csCommand;
    }
    if (bMsi) {
        char szPackage[FILEUTILS_PATH_BUFFER] = {};
        lstrcpynA(szPackage, WithoutQuotes(csPath), FILEUTILS_PATH_BUFFER);
        CFileUtils().CollapseParentRefs(szPackage);
        csPath = szPackage;
        CString csQuoted;
        if (!GetSystemToolPath(APP_MSI_TOOL, csProgram) || !QuotePathArgument(csPath, csQuoted)) {
            _log.Failure("no way to run the package %s, line skipped", csPath.GetString());
            return FALSE;
        }
        csArgs = APP_MSI_INSTALL_SWITCH + csQuoted + " " + csArgs;
    } else if (csProgram.IsEmpty()) {
        // A path with a drive stays as written; a path made here is quoted against its blanks.
        csProgram = csCommand.Find(':') >= 0 && line.csCabinetFolder.IsEmpty() ? csPath : "\"" + csPath + "\"";
    }
    _log.Line("szExeName = %s", csProgram.GetString());
    if ((dwFlags & APP_LAUNCH_AS_WRITTEN) == 0) {
        // An MSI line needs its package; msiexec itself is the system's.
        const CString csTest = bMsi ? csPath : WithoutQuotes(csProgram);
        if (!CFileUtils().IsFileExist(csTest)) {
            _log.Failure("not found, line skipped: %s", csTest.GetString());
            return FALSE;
        }
        _log.Line("szExeName(EXIST) = %s", csTest.GetString());
    }
    return TRUE;
}

void KINIFile::AddOwnProgramArguments(const CString& csProgram, CString& csArgs, DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::AddOwnProgramArguments");
    CFileUtils fileUtils;
    if ((dwFlags & APP_LAUNCH_FOREIGN_PROGRAM) == 0 && !fileUtils.DuZORFile(csProgram)) {
        _log.Line("CFileUtils::DuZORFile(%s) == FALSE", csProgram.GetString());
        dwFlags |= APP_LAUNCH_FOREIGN_PROGRAM;
    }
    if ((dwFlags & APP_LAUNCH_NOT_OWN7_PROGRAM) == 0 && !fileUtils.DuZOR7File(csProgram)) {
        _log.Line("CFileUtils::DuZOR7File(%s) == FALSE", csProgram.GetString());
        dwFlags |= APP_LAUNCH_NOT_OWN7_PROGRAM;
    }
    if ((dwFlags & APP_LAUNCH_NOT_OWN7_PROGRAM) == 0) {
        Logger* pLogger = GetLogger();
        if (pLogger != NULL && pLogger->IsCommonAppDataLog()) {
            csArgs += pLogger->IsDetailLogging() ? APP_ARG_LOG_COMMON_DETAIL : APP_ARG_LOG_COMMON;
        }
        if (m_pSetupParms != NULL && (m_pSetupParms->dwMode & MUP_MODE)) {
            csArgs += " " + m_pSetupParms->csCmdLine;
        } else if (m_pSetupParms != NULL) {
            // The name goes inside double quotes: a quote of its own would end them early.
            const CString csName = WithoutQuotes(m_pSetupParms->csFriendlyName);
            if (!csName.IsEmpty()) {
                csArgs += APP_ARG_FNAME "\"" + csName + "\"";
            }
            if (m_pSetupParms->dwSetupConfig & CALLED_BY_INSTALLSHIELD) {
                csArgs += APP_ARG_CBIS;
            }
        }
    }
    if ((dwFlags & APP_LAUNCH_FOREIGN_PROGRAM) == 0 && m_pSetupParms != NULL) {
        if (m_pSetupParms->dwMode & NO_REBOOT) {
            csArgs += APP_ARG_NO_REBOOT;
        }
        if (m_pSetupParms->dwAppInstallState == APP_INSTALL_STATE_PREINSTALL) {
            csArgs += APP_ARG_PREINSTALL;
        }
        if (IsNamedMutexPresent(APP_DQVAUDIOSVC_MUTEX)) {
            _log.Line("Found (InstallDefinedApps2): " APP_DQVAUDIOSVC_MUTEX);
            csArgs += APP_ARG_DQVAUDIOSVC;
        }
    }
}

BOOL KINIFile::IsCheckExeRunning(const APP_LINE& line, const CString& csProgram)
{
    LOG_SCOPE("KINIFile::IsCheckExeRunning");
    CString csCheckExe(line.Field(APP_FIELD_CHECK_EXE));
    csCheckExe.MakeUpper();
    csCheckExe.Trim();
    if (csCheckExe.IsEmpty()) {
        csCheckExe = WithoutQuotes(csProgram);
        csCheckExe.MakeUpper();
        for (const CHECK_EXE_ALIAS& alias : kCheckExeAliases) {
            if (csCheckExe.Find(alias.pszSetupMark) >= 0) {
                csCheckExe = GetEnginePlatform().pfnIsOS64Bit() ? alias.pszProcess64 : alias.pszProcess32;
                break;
            }
        }
    }
    _log.Line("CHECK_EXE_BEFORE_INSTALL : csCheckExe = %s", csCheckExe.GetString());
    const CString csName = UpperBaseName(csCheckExe);
    if (csName.IsEmpty()) {
        return FALSE;
    }
    for (int nPoll = 0;; ++nPoll) {
        if (IsProcessNameRunning(csName)) {
            _log.Line("CHECK_EXE_BEFORE_INSTALL : Process already running");
            return TRUE;
        }
        if (nPoll == APP_CHECK_EXE_POLLS) {
            break;
        }
        ClockSleep(APP_CHECK_EXE_POLL_MS);
    }
    _log.Line("CHECK_EXE_BEFORE_INSTALL : Process not running");
    return FALSE;
}

BOOL KINIFile::IsDeferredForDeviceInstall(DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::IsDeferredForDeviceInstall");
    if (!IsNamedMutexPresent(APP_DEVICE_INSTALL_MUTEX)) {
        return FALSE;
    }
    _log.Line("Found Mutex: " APP_DEVICE_INSTALL_MUTEX " : dwFlags = %lX", dwFlags);
    BOOL bDeferred = FALSE;
    if ((dwFlags & APP_LAUNCH_MSI) == 0 && (dwFlags & (APP_LAUNCH_AS_USER_A | APP_LAUNCH_AS_USER_B)) != 0) {
        _log.Line("bInstallAppDeferred (3) == TRUE");
        bDeferred = TRUE;
    } else if (dwFlags & APP_LAUNCH_AS_DESKTOP_USER) {
        _log.Line("bInstallAppDeferred (4) == TRUE");
        bDeferred = TRUE;
    }
    if (bDeferred) {
        dwFlags &= ~(APP_LAUNCH_AS_DESKTOP_USER | APP_LAUNCH_AS_USER_B | APP_LAUNCH_AS_USER_A);
    }
    return bDeferred;
}

DWORD KINIFile::FollowUpStart(APP_LINE& line, const CString& csProgram, const CString& csArgs, DWORD dwFlags,
                              DWORD dwExitCode)
{
    LOG_SCOPE("KINIFile::FollowUpStart : dwExitCode = %lu", dwExitCode);
    CString csUpperArgs(csArgs);
    csUpperArgs.MakeUpper();
    csUpperArgs.Trim();
    if (csUpperArgs.Find(APP_ARG_MARK_UWP_PROVISIONED) >= 0 || csUpperArgs.Find(APP_ARG_MARK_UWP) >= 0) {
        RunUWPInstallFollowUp();
    }
    const BOOL bOwn = (dwFlags & APP_LAUNCH_FOREIGN_PROGRAM) == 0;
    if (bOwn) {
        m_dwInstallAppRetVal = dwExitCode;
    } else {
        dwExitCode = 0;
    }
    if (m_pSetupParms != NULL && (dwExitCode & APP_LAUNCH_ABORT)) {
        _log.Line("the program asked to abort the setup: dwExitCode = %lu", dwExitCode);
        m_pSetupParms->dwAppInstallState = APP_INSTALL_STATE_ABORT;
        return APP_LAUNCH_ABORT;
    }
    if (bOwn && m_pSetupParms != NULL && m_pSetupParms->hRootMutex != NULL && m_pSetupParms->hRootNoRQIMutex != NULL) {
        CFileUtils().MonitorAppSync(FALSE);
    }
    CService service;
    if (csUpperArgs.Find(APP_ARG_MARK_START_AUDIO_SERVICE) >= 0) {
        ClockSleep(APP_SERVICE_START_PAUSE_MS);
        service.StartAService(APP_AUDIO_SERVICE);
    }
    if (csUpperArgs.Find(APP_ARG_MARK_CREATE_TASK) >= 0) {
        _log.Line("Found " APP_ARG_MARK_CREATE_TASK);
        service.StartAService(APP_AUDIO_SERVICE);
        service.StartAService(APP_AUDIO_SERVICE_2);
    }
    if (m_pSetupParms != NULL) {
        CString csUpperProgram(csProgram);
        csUpperProgram.MakeUpper();
        if (csUpperProgram.Find(APP_PROGRAM_MARK_AUDIO_SERVICE) >= 0 && csUpperArgs.Find(APP_ARG_MARK_SERVICE) >= 0) {
            m_pSetupParms->bServiceInstallApp = 1;
        }
        if (m_pSetupParms->bServiceInstallApp == 1) {
            _log.Line("Check if services are running");
            service.StartAService(APP_AUDIO_SERVICE);
            service.StartAService(APP_AUDIO_SERVICE_2);
        }
    }
    const DWORD dwPause = line.Has(APP_FIELD_PAUSE) ? ConvertStrToNum(line.aszField[APP_FIELD_PAUSE]) : 0;
    if (dwPause != 0) {
        ClockSleep(dwPause);
    }
    if (dwFlags & APP_LAUNCH_ASYNC_INSTALL) {
        char szExe[FILEUTILS_PATH_BUFFER] = {};
        lstrcpynA(szExe, WithoutQuotes(csProgram), FILEUTILS_PATH_BUFFER);
        CFileUtils fileUtils;
        fileUtils.CollapseParentRefs(szExe);
        MonitorAppSyncInfo info;
        info.csExeName = szExe;
        info.csAppUninstallDisplayName = line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME);
        info.csUninstallCmdLineArgs = line.Field(APP_FIELD_UNINSTALL_ARGS);
        info.csProcessName = line.Field(APP_FIELD_CHECK_EXE);
        info.csDriverPath = m_szDriverPath;
        info.dwFlags = dwFlags;
        fileUtils.SetMonitorAppSyncInfo(info);
    } else if (CheckAppInstallStatus(line.Field(APP_FIELD_COMMAND), csProgram) &&
               (dwFlags & APP_LAUNCH_ADD_REMOVE_INFO)) {
        ISRemoveWA(line.Field(APP_FIELD_COMMAND));
        for (LPCSTR pszRoot : {APP_UNINSTALL_ROOT, APP_UNINSTALL_ROOT_WOW}) {
            SetupUninstallAppWithDevice(pszRoot, line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME),
                                        line.Field(APP_FIELD_UNINSTALL_ARGS), line.Field(APP_FIELD_CHECK_EXE),
                                        m_szDriverPath, dwFlags);
        }
    }
    return 0;
}
