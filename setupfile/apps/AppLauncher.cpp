// The launcher of one install-app section: each application line becomes a program path and
// arguments (AppLineCommand.cpp), passes the line's conditions, and is started, deferred or
// recorded for the next log-on; a started program gets its follow-up (AppLineFollowUp.cpp).
#include "setupfile/apps/AppLine.h"

#include "foundation/core/Conversions.h"
#include "foundation/core/SystemClock.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ToolhelpApi.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/MachineSensing.h"
#include "foundation/system/MarkerMutexes.h"
#include "foundation/system/OSPlatform.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/engine/EnginePlatform.h"

using applaunch::WithoutQuotes;

// Runs the application lines of one section in order, until a line has no command or a started
// program asks to abort. RunInstallAppLine reads the fields, builds program and arguments, and
// tests pass, network and running process. A line that gets through is recorded for the next
// log-on, recorded as a deferred start, handled by the task workaround, or started now and
// followed up. This state is carried from line to line: the time-outs, the last task result and
// the gathered result bits.
struct KINIFile::APP_LINE_STATE {
    // Set by InstallDefinedApps2 before the first line. A line that gives its own time-out changes
    // it for the lines after it too, until another one gives a new value.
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
    // Upper-case end of the setup program's path, searched for in an upper-cased command.
    const char* pszSetupMark;
    const char* pszProcess32;
    const char* pszProcess64;
};
const CHECK_EXE_ALIAS kCheckExeAliases[] = {
    {"MICPERCH\\SETUP.EXE", "MicPerch.exe", "MicPerch64.exe"},
    {"EDDY\\SETUP.EXE", "Eddy.exe", "Eddy.exe"},
    {"AL3\\SETUP.EXE", "Auralith3.exe", "Auralith3.exe"},
};
// The file name of a path, upper-cased, without double quotes.
CString UpperBaseName(const CString& csPath)
{
    CString csName = WithoutQuotes(csPath);
    // Without a backslash ReverseFind gives -1, and Mid(0) keeps the whole text. "C:\Apps\Foo.exe"
    // becomes "FOO.EXE".
    csName = csName.Mid(csName.ReverseFind('\\') + 1);
    csName.MakeUpper();
    csName.Trim();
    return csName;
}
// Another process whose program file is named exactly so (upper case).
BOOL IsProcessNameRunning(const CString& csUpperName)
{
    const DWORD dwOwnId = GetCurrentProcessId();
    BOOL bFound = FALSE;
    WalkProcessSnapshot([&](const PROCESSENTRY32& entry, const CString& csExeName) {
        // This process is left out, as a setup of the same name would otherwise find itself. The
        // result is set anew for each entry, so it relies on the walk ending at the first TRUE
        // returned.
        bFound = entry.th32ProcessID != dwOwnId && UpperBaseName(csExeName) == csUpperName;
        return bFound;
    });
    return bFound;
}
// A seconds field as milliseconds times the factor; FALSE (logged) for a value that does not fit.
BOOL ReadSecondsField(BOOL bPresent, LPCSTR pszText, DWORD dwFactor, DWORD& dwMs, CLogScope& log)
{
    if (!bPresent) {
        // An absent field is normal and not logged; dwMs keeps its value, which is how a time-out
        // carries over from earlier lines.
        return FALSE;
    }
    const DWORD dwSeconds = ConvertStrToNum(pszText);
    // The limit is 1073741 seconds: times 4000 that is 4294964000, which still fits, while one
    // second more would overflow. It also holds for a factor of 1.
    if (dwSeconds > APP_TIMEOUT_MAX_SECONDS) {
        log.Failure("time-out out of range, the previous value is kept: %s", pszText);
        return FALSE;
    }
    dwMs = dwSeconds * 1000 * dwFactor;
    return TRUE;
}
} // namespace

// Returns the follow-up bits of all lines joined together; APP_LAUNCH_ABORT among them means that
// the remaining lines were not run.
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

// TRUE means go on with the next line, also when this one was skipped, deferred or failed to
// start. FALSE ends the section: no further command, or an abort.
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
    // On a Device Guard machine the field is stretched fourfold: 60 seconds become 240000 ms
    // instead of 60000.
    ReadSecondsField(line.Has(APP_FIELD_START_TIMEOUT), line.aszField[APP_FIELD_START_TIMEOUT],
                     IsDeviceGuardCase() ? APP_START_TIMEOUT_DEVICE_GUARD_FACTOR : 1, state.dwStartTimeOut, _log);
    ReadSecondsField(line.Has(APP_FIELD_DEVICE_WAIT), line.aszField[APP_FIELD_DEVICE_WAIT], 1,
                     state.dwDeviceWait, _log);
    _log.Line("dwStartAppTimeOut = %lu, dwDeviceWait = %lu", state.dwStartTimeOut, state.dwDeviceWait);

    // Gets the command buffer and the flags themselves, so it has to run before the MSI test and
    // BuildAppCommand read them.
    CheckIfNGENPath(line.aszField[APP_FIELD_COMMAND], dwFlags);
    CString csArgs = line.Field(APP_FIELD_ARGUMENTS);
    if (dwFlags & APP_LAUNCH_REMOVE_PRODUCT_FIRST) {
        AddRemoveProductArguments(line.Field(APP_FIELD_REMOVE_PRODUCT), csArgs);
    }
    CString csUpperCommand(line.Field(APP_FIELD_COMMAND));
    csUpperCommand.MakeUpper();
    // A command that names both, such as "msiexec.exe /i a.msi", already has its program and is
    // not marked; a bare "a.msi" is.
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

    // bStart says whether the line may run in this pass at all, bDeferred whether its start is put
    // off. A line that may not start returns before anything is recorded, even if bDeferred is
    // set.
    BOOL bStart = TRUE;
    BOOL bDeferred = FALSE;
    if (dwFlags & (APP_LAUNCH_WAIT_HD_AUDIO | APP_LAUNCH_WAIT_USB_AUDIO)) {
        WaitUntilTelvoricAudioDeviceRunning(dwFlags, state.dwDeviceWait);
    }
    // The same bit is used in the line's flags and in the pass mode, so a difference means that
    // the line belongs to the other pass. The member keeps a note that such a line was met.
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
    // Two of these flags are other names for APP_LAUNCH_FOREIGN_PROGRAM and
    // APP_LAUNCH_NOT_OWN7_PROGRAM, so a line with those bits comes under the network rules as
    // well. The state is asked for only when a rule could apply.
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
    // Comes before the ways part, so that a run-once record, a deferred start and an immediate
    // start get the same arguments.
    AddOwnProgramArguments(csProgram, csArgs, dwFlags);
    // Tested last because it can wait for seconds; a line already ruled out does not pay for that.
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
    // Comes before the deferral, so a line with this flag is recorded for the next log-on even
    // when bDeferred is set.
    if (dwFlags & APP_LAUNCH_RUN_ONCE) {
        SetupRunOnceApp(csProgram, csArgs);
        return TRUE;
    }
    const BOOL bAddRemove = (dwFlags & APP_LAUNCH_ADD_REMOVE_INFO) != 0;
    if (bDeferred) {
        // The replay splits the text at the program's closing quote: a program path goes in quotes.
        // A command as written stays whole; its flag tells the replay to start it as it stands.
        CString csRecorded = csProgram;
        if ((dwFlags & APP_LAUNCH_AS_WRITTEN) == 0 && !csProgram.IsEmpty() && csProgram[0] != '"' &&
            !QuotePathArgument(csProgram, csRecorded)) {
            _log.Failure("%s cannot be quoted for its deferred start, line skipped", csProgram.GetString());
            return TRUE;
        }
        RecordDeferStartAnApp(csRecorded + " " + csArgs, dwFlags,
                              bAddRemove ? line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME) : "",
                              bAddRemove ? line.Field(APP_FIELD_UNINSTALL_ARGS) : "");
        return TRUE;
    }
    // Only a line that really starts now may be handled by the task workaround: one deferred or
    // left for another pass must not run its task early.
    state.dwPrevTaskResult =
        CheckForTaskSchedulerDelayWA(csProgram, csArgs, dwFlags, state.dwStartTimeOut, state.dwPrevTaskResult);
    // A result other than zero skips the normal start, and it is handed to the workaround again
    // for the next line.
    if (state.dwPrevTaskResult != 0) {
        return TRUE;
    }
    const BOOL bNamed = bAddRemove && line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME)[0] != '\0';
    const DWORD dwResult = StartAnApp(csProgram, csArgs, dwFlags, state.dwStartTimeOut,
                                      bNamed ? line.Field(APP_FIELD_UNINSTALL_DISPLAY_NAME) : NULL);
    // A program that did not start has nothing to follow up, and one set for the next restart has
    // not run yet. Neither ends the section.
    if ((dwResult & SPAWNAPP_STARTED) == 0 || (dwFlags & APP_LAUNCH_ON_REBOOT) != 0) {
        return TRUE;
    }
    state.dwRetVal |= FollowUpStart(line, csProgram, csArgs, dwFlags, dwResult & ~SPAWNAPP_STARTED);
    return (state.dwRetVal & APP_LAUNCH_ABORT) == 0;
}
// Looks for the process named in field 6 or, when that is empty, one derived from the program
// path. TRUE keeps the line from being started.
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
                // A path ending in MICPERCH\SETUP.EXE is looked for as MicPerch64.exe on 64-bit
                // Windows, as the process to find is not called SETUP.EXE. UpperBaseName evens out
                // the case below.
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
    // Looks 31 times with 30 pauses of 500 ms between, so a process that shows up within about 15
    // seconds is still caught. A line whose process never appears waits that whole time before it
    // starts.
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
// Defers user-level starts while the device-install mutex exists. dwFlags is changed for the
// caller, which records it with the deferred start.
BOOL KINIFile::IsDeferredForDeviceInstall(DWORD& dwFlags)
{
    LOG_SCOPE("KINIFile::IsDeferredForDeviceInstall");
    if (!IsMarkerMutexPresent(APP_DEVICE_INSTALL_MUTEX)) {
        return FALSE;
    }
    _log.Line("Found Mutex: " APP_DEVICE_INSTALL_MUTEX " : dwFlags = %lX", dwFlags);
    BOOL bDeferred = FALSE;
    // MSI lines ignore the two AS_USER flags but still obey the desktop-user flag: 0x1400 is not
    // deferred, 0x21000 is.
    if ((dwFlags & APP_LAUNCH_MSI) == 0 && (dwFlags & (APP_LAUNCH_AS_USER_A | APP_LAUNCH_AS_USER_B)) != 0) {
        _log.Line("bInstallAppDeferred (3) == TRUE");
        bDeferred = TRUE;
    } else if (dwFlags & APP_LAUNCH_AS_DESKTOP_USER) {
        _log.Line("bInstallAppDeferred (4) == TRUE");
        bDeferred = TRUE;
    }
    if (bDeferred) {
        // Cleared only on deferral, so the recorded flags no longer ask for a user start: 0x21000
        // is recorded as 0x1000. Without deferral they stay for the start that follows.
        dwFlags &= ~(APP_LAUNCH_AS_DESKTOP_USER | APP_LAUNCH_AS_USER_B | APP_LAUNCH_AS_USER_A);
    }
    return bDeferred;
}
