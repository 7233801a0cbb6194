// The follow-up of a started application line: its exit code (the abort request of this
// product's programs), the UWP follow-up, the audio services, the pause, and the Add/Remove
// binding or the asynchronous-install record.
#include "setupfile/apps/AppLine.h"

#include "foundation/core/Conversions.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/services/CService.h"

#include <initializer_list>

using applaunch::WithoutQuotes;

// Turns the result of one started line into the run's state, then does the work that has to follow
// the start. The flags decide whose exit code counts, while markers in the arguments choose the
// services and the UWP step. An abort request returns early, so the services, the pause and the
// uninstall binding are skipped. The foreign-program bit that AddOwnProgramArguments sets must
// already be in dwFlags, or a foreign exit code could pass for an abort request.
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
    // A program that was not waited for is still running: the launcher's code is "still active",
    // no result of the program, and never the run's.
    const BOOL bWaited = (dwFlags & (APP_LAUNCH_NO_WAIT | APP_LAUNCH_ASYNC_INSTALL)) == 0;
    if (bOwn && bWaited) {
        m_dwInstallAppRetVal = dwExitCode;
    } else {
        // Clearing the code keeps stray bits out of the abort test below: "still active" is 259
        // (0x103), which is no answer from the program. m_dwInstallAppRetVal keeps the value of an
        // earlier line.
        dwExitCode = 0;
    }
    // A bit test, so the abort request is seen even when the exit code carries other bits as well.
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
        // The mark lives in the shared setup parameters and is not reset here, so later lines with
        // the same parameters start both services too, whatever their program.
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
        // CollapseParentRefs edits the path in place, hence the writable copy, cut to the buffer's
        // size.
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
        // The status check stands first on purpose: it runs for every line that is not
        // asynchronous, and swapping the operands would skip it for lines without the Add/Remove
        // flag.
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
    // Zero means only that no abort was asked for; a waited-for own program's code is in
    // m_dwInstallAppRetVal.
    return 0;
}
