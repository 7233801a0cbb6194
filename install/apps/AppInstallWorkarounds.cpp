// What ends every application install (the companion applications' file counts that their own
// installers compare, and the audio service's restart that the switch "DQVAUDIOSVC" asks for), and
// the application windows closed before a driver install.
#include "install/engine/CInstall.h"

#include "foundation/core/OwnedHandles.h"
#include "foundation/files/FileList.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/services/CService.h"
#include "setupfile/apps/QvYORSvc.h"

namespace {

// The companion application whose record a program folder names; the first row that matches.
struct COMPANION_ROW {
    // It is searched for in a folder that was turned to upper case, so a mark with a small letter
    // would never match.
    const char* pszFolderMark;  // in the program's folder, upper case
    const char* pszRecordKey;   // HKLM, the program's own view
    // Appended directly to the folder read from the registry, so it has to begin with a backslash:
    // "C:\Program Files" gives "C:\Program Files\TELVORIC\EDDY\*".
    const char* pszFilesBelow;  // below "ProgramFilesDir"
};
const COMPANION_ROW kCompanionRows[] = {
    {"\\AL3", "SOFTWARE\\Telvoric\\InstallInfo\\AL3", "\\TELVORIC\\AL3\\RI-ZE-ZUR\\*"},
    {"\\EDDY", "SOFTWARE\\Telvoric\\InstallInfo\\EDDY", "\\TELVORIC\\EDDY\\*"},
};
#define COMPANION_FILE_COUNT_VALUE "FileCount"
#define COMPANION_PROGRAM_FILES_KEY "Software\\Microsoft\\Windows\\CurrentVersion"
#define COMPANION_PROGRAM_FILES_VALUE "ProgramFilesDir"

// The switch "DQVAUDIOSVC" leaves this mutex for the run's end.
#define DQVAUDIOSVC_MUTEX "Global\\YOR_DQVAUDIOSVC"
const char* const kCompanionEntries[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RI-ZE-ZUR",
                                         "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Eddy"};
#define COMPANION_DISPLAY_NAME_VALUE "DisplayName"

} // namespace

// Two independent jobs: the file count depends on the setup folder's name, the service restart on
// the mutex. The loop is therefore left with break and not with return, so a count that cannot be
// made does not hold up the second job.
void CInstall::SetupQvAudioSvcInstallWA()
{
    LOG_SCOPE("CInstall::SetupQvAudioSvcInstallWA");
    CString csFolder(m_pSetupParms->szSetupSrcDir);
    csFolder.MakeUpper();
    CRegistryKey own(HKEY_LOCAL_MACHINE, GetProgramOwnView());
    for (const COMPANION_ROW& row : kCompanionRows) {
        if (csFolder.Find(row.pszFolderMark) < 0)
            continue;
        CString csProgramFiles;
        if (CRegistryKey(HKEY_LOCAL_MACHINE, GetProgramFilesDirView())
                .ReadString(COMPANION_PROGRAM_FILES_KEY, COMPANION_PROGRAM_FILES_VALUE, csProgramFiles) <= 0) {
            _log.Failure("ProgramFilesDir cannot be read: no file count");
            break;
        }
        CStringList cslFiles;
        GetFileList(cslFiles, csProgramFiles + row.pszFilesBelow, TRUE, TRUE, TRUE);
        // The count is written whatever it is, so an empty list is recorded as 0.
        const DWORD dwCount = static_cast<DWORD>(cslFiles.GetCount());
        own.CreateKey(row.pszRecordKey);
        if (!own.WriteValue(row.pszRecordKey, COMPANION_FILE_COUNT_VALUE, &dwCount, REG_DWORD, sizeof dwCount))
            _log.Failure("FAILED to write %s\\%s", row.pszRecordKey, COMPANION_FILE_COUNT_VALUE);
        _log.Line("%s : FileCount = %lu", row.pszRecordKey, dwCount);
        break;
    }
    // OpenMutexA does not create the mutex, so its mere existence is the signal. Nobody waits on
    // it, and without it the uninstall entries and the service are left alone.
    CKernelHandle hMutex(OpenMutexA(SYNCHRONIZE, FALSE, DQVAUDIOSVC_MUTEX));
    if (!hMutex.IsValid())
        return;
    _log.Line("Found (SetupQvAudioSvcInstallWA): " DQVAUDIOSVC_MUTEX);
    // Windows does not show an uninstall entry without a DisplayName in its list of programs; the
    // rest of the entry stays. A name that is already gone is not an error.
    for (const char* pszEntry : kCompanionEntries) {
        if (own.IsValueNamePresent(pszEntry, COMPANION_DISPLAY_NAME_VALUE) &&
            !own.DeleteValue(pszEntry, COMPANION_DISPLAY_NAME_VALUE))
            _log.Failure("FAILED DeleteValue : %s", pszEntry);
    }
    CService service;
    // The stop must come first: starting a service that is already running would not restart it.
    service.StopAService(QVYOR_AUDIO_SERVICE, FALSE);
    service.StartAService(QVYOR_AUDIO_SERVICE);
}

// Asks each setup INI file about each device, so two files and three devices make six queries. The
// windows are gathered first and get their exit message only after the last file was read.
void CInstall::DoInstallAppCloseAppWindow()
{
    LOG_SCOPE("CInstall::DoInstallAppCloseAppWindow");
    CStringList cslINIFiles;
    CINIFile::GetINIFileSet(m_pSetupParms->szSetupSrcDir, cslINIFiles);
    // A separate reader is used for these queries instead of the installer's own setup-file part,
    // which the application install reads its results from.
    CINIFile ini(m_pSetupParms);
    CList<_CLOSE_APP_WINDOW_DATA> windows;
    for (POSITION pos = cslINIFiles.GetHeadPosition(); pos != NULL;) {
        const CString& csINIFile = cslINIFiles.GetNext(pos);
        for (POSITION posDevice = m_kDeviceDataList.GetHeadPosition(); posDevice != NULL;)
            ini.GetCloseAppWindowParms(csINIFile.GetString(), m_kDeviceDataList.GetNext(posDevice).csDeviceID.GetString(),
                                       &windows);
    }
    for (POSITION pos = windows.GetHeadPosition(); pos != NULL;)
        SendExitMsgToApp(&windows.GetNext(pos));
}
