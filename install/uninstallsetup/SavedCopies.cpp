// CInstall: the saved copy of the setup folder a later uninstall's reinstall step starts from
// ("InstallPath"), and the command that removes the devices before an install when no saved
// uninstall command exists.
#include "install/engine/CInstall.h"

#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/ParentPaths.h"
#include "foundation/setup/UninstallerRecords.h"
#include "install/uninstallsetup/UninstallRecordTexts.h"

#include <cstdio>

namespace {

// "<Program Files>\Telvoric\MUP<seconds><milliseconds>", both in lower-case hexadecimal.
BOOL GetTimeStampedSavedPath(CLogScope& log, CString& csPath)
{
    CString csProgramFiles;
    if (!ReadRecordsProgramFilesDir(log, csProgramFiles))
        return FALSE;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // FILETIME counts 100-nanosecond ticks from 1601, so dividing by 10000 gives milliseconds, and
    // the subtracted constant moves the start to 1970.
    const ULONGLONG ullMs = ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000ULL -
                            11644473600000ULL;
    char szStamp[64] = {};
    // Both numbers are printed without padding or a separator: 1700000000005 ms splits into
    // 1700000000 and 5 and gives "6553f1005".
    std::snprintf(szStamp, sizeof szStamp, "%llx%llx", static_cast<unsigned long long>(ullMs / 1000ULL),
                  static_cast<unsigned long long>(ullMs % 1000ULL));
    csPath = csProgramFiles + "\\" MAKER_PROGRAM_FOLDER "\\" SAVED_MUP_FOLDER_PREFIX + szStamp;
    return TRUE;
}

} // namespace

// Builds the device-based destination for CopyToSavedInstallPath from the first device in the list
// that this run installed. pszPath must have room for MAX_PATH characters and is written only when
// the answer is TRUE.
BOOL CInstall::GetCopyToSavedInstallPath(char* pszPath)
{
    LOG_SCOPE("CInstall::GetCopyToSavedInstallPath");
    BOOL bRetVal = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (!IsSetupStatusInstalledByRun(d.SetupStatus))
            continue;
        CString csProgramFiles;
        // The ID becomes one level of the path, so an ID with a backslash or another character
        // barred from folder names gives FALSE, and the caller turns to the time-stamped folder.
        if (!IsPlainFolderName(d.csDeviceID)) {
            _log.Failure("csDeviceID = %s is no folder name: no device-based saved copy", d.csDeviceID.GetString());
        } else if (ReadRecordsProgramFilesDir(_log, csProgramFiles)) {
            const CString csPath = csProgramFiles + "\\" MAKER_PROGRAM_FOLDER "\\" + d.csDeviceID + "\\" SAVED_REINSTALL_FOLDER;
            // lstrcpyA knows no buffer size, so this test is the bound: at most 259 characters
            // plus the terminator fill MAX_PATH. A longer path leaves the answer FALSE.
            if (csPath.GetLength() < MAX_PATH) {
                lstrcpyA(pszPath, csPath.GetString());
                _log.Line("pszCopyToSavedInstallPath = %s", pszPath);
                bRetVal = TRUE;
            }
        }
        // The first installed device decides alone; when its path cannot be used, no later device
        // is tried.
        break;
    }
    _log.Exit("CInstall::GetCopyToSavedInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Chooses the source folder, then the destination, copies, and records the copy in the registry
// last. TRUE means that the copy succeeded and that the value was written too.
BOOL CInstall::CopyToSavedInstallPath()
{
    LOG_SCOPE("CInstall::CopyToSavedInstallPath");
    SETUP_PARMS* sp = m_pSetupParms;
    CString csSource;
    CStringList cslParents;
    // The last entry of the parent list is the source; the setup's own source folder serves only
    // when that list is empty.
    if (GetParentPaths(sp->csParentFilePath, &cslParents) > 0)
        csSource = cslParents.GetTail();
    else
        csSource = sp->szSetupSrcDir;
    // With a trailing backslash, the folder name taken below would be empty and the copy would
    // lose its own subfolder. "C:\Temp\Setup\" is cut to "C:\Temp\Setup", which yields "Setup".
    csSource.TrimRight('\\');
    char szDestination[MAX_PATH] = {};
    CString csDestination;
    if (GetCopyToSavedInstallPath(szDestination))
        csDestination = szDestination;
    BOOL bRetVal = FALSE;
    // The time-stamped path is computed only when no device-based one was found, because the
    // second operand runs only for an empty csDestination.
    if (!csDestination.IsEmpty() || GetTimeStampedSavedPath(_log, csDestination)) {
        _log.Line("csInstallPath=%s - csApplicationPath=%s", csDestination.GetString(), csSource.GetString());
        // The shell copies a folder's contents: the copy goes into a folder of the source's name,
        // which "InstallPath" names.
        const CString csSaved = csDestination + "\\" + csSource.Mid(csSource.ReverseFind('\\') + 1);
        CFileUtils fileUtils;
        // The tests run from left to right, so the shell copy starts only for a named, existing
        // source. The registry is touched only after the copy succeeded, so a failed copy leaves
        // the earlier value as it was.
        if (!csSource.IsEmpty() && fileUtils.IsFolderExist(csSource) && fileUtils.CopyFolderUsingShell(csSource, csSaved)) {
            _log.Line("csApplicationPath=%s", csSaved.GetString());
            CRegistryKey registry(HKEY_LOCAL_MACHINE, GetSavedInstallRecordView());
            registry.CreateKey(sp->szParmsRegKey);
            // The length passed counts the terminating zero. This write alone sets the result; the
            // answer of CreateKey is not looked at.
            bRetVal = registry.WriteString(sp->szParmsRegKey, SAVED_INSTALL_PATH_VALUE, csSaved.GetString(),
                                           static_cast<DWORD>(csSaved.GetLength()) + 1);
        } else {
            _log.Failure("the setup folder was not copied : %s", csSource.GetString());
        }
    }
    _log.Exit("CInstall::CopyToSavedInstallPath : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Gathers the devices in either upgrade state into one argument string. With no such device the
// answer is FALSE, csArgs holds just the prefix and csExe keeps what the caller had in it.
BOOL CInstall::BuildUninstallDeviceArgs(CString& csExe, CString& csArgs)
{
    LOG_SCOPE("CInstall::BuildUninstallDeviceArgs");
    csArgs = UNINSTALL_DEVICE_ARGS_PREFIX;
    BOOL bRetVal = FALSE;
    for (POSITION pos = m_kDeviceDataList.GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& d = m_kDeviceDataList.GetNext(pos);
        if (d.SetupStatus != DEVICE_UNPLUGGED_UPGRADE && d.SetupStatus != DEVICE_INSTALLED_UPGRADE)
            continue;
        // Each ID brings its own comma, so the list ends in one: IDs A and B give the prefix
        // followed by "A,B,".
        csArgs += d.csDeviceID + ",";
        // One program serves the whole list: each match overwrites csExe, so the last matching
        // device's path remains.
        csExe = d.csInstallPathExe;
        bRetVal = TRUE;
    }
    _log.Line("csExe = %s, csArgs = %s", csExe.GetString(), csArgs.GetString());
    _log.Exit("CInstall::BuildUninstallDeviceArgs : bRetVal = %d", bRetVal);
    return bRetVal;
}
