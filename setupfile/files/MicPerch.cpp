// The maker's microphone tray application: put in place from the installed package and started
// through its scheduled task when its setup INI file is installed.
#include "setupfile/engine/KINIFile.h"

#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/engine/EnginePlatform.h"

void KINIFile::DoMicPerchVerification(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::DoMicPerchVerification : pszINIFileName = %s", pszINIFileName);
    CString csINIFile(pszINIFileName);
    csINIFile.MakeUpper();
    if (csINIFile.Find(MICPERCH_INI_NAME) < 0) {
        return;
    }
    _log.Line("Found MicPerch");
    ClockSleep(MICPERCH_SETTLE_MS);
    const BOOL bOS64 = GetEnginePlatform().pfnIsOS64Bit();
    const LPCSTR pszProgram = bOS64 ? MICPERCH_PROGRAM_64 : MICPERCH_PROGRAM_32;

    const BOOL bDeleted = HeldDeleteFile(MICPERCH_LOG_FILE);
    _log.Line("DeleteFile = %d", bDeleted);

    CString csProgramFiles;
    CRegistryKey(HKEY_LOCAL_MACHINE, GetRunningProgramView()).ReadBoundedString(CURRENT_VERSION_KEY, PROGRAM_FILES_DIR_VALUE, MAX_PATH,
                                                          csProgramFiles);
    char szWindows[MAX_PATH] = {};
    GetWindowsDirectoryA(szWindows, MAX_PATH);
    const CString csSrcFile = csProgramFiles + MICPERCH_SOURCE_FOLDER + pszProgram;
    const CString csDstFile = CString(szWindows) + MICPERCH_SYSTEM_FOLDER + pszProgram;
    _log.Line("csSrcFile = %s", csSrcFile.GetString());
    _log.Line("csDstFile = %s", csDstFile.GetString());
    // The 64-bit program belongs in the native system folder, which this 32-bit process reaches
    // only through its alias; the running program is known by its own path.
    CString csCopyTarget = csDstFile;
    MapToNativeSystemFolder(csCopyTarget);

    CFileUtils fileUtils;
    fileUtils.TerminateApp(csDstFile);
    const BOOL bCopied = CopyFileA(csSrcFile, csCopyTarget, FALSE);
    _log.Line("CopyFile = %d", bCopied);

    CString csTool;
    if (GetSystemToolPath(MICPERCH_TASK_TOOL, csTool)) {
        // The launcher waits twice the time-out it is given.
        fileUtils.SpawnApp(csTool, MICPERCH_TASK_ARGUMENTS, TRUE, FALSE, MICPERCH_TASK_WAIT_MS / 2,
                           SPAWNAPP_SHOW_HIDDEN, 0);
    }
}
