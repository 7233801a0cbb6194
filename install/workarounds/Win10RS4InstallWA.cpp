// The earlier generation's co-installer and companion applications, removed before a package that
// carries the third-generation control panel.
#include "install/workarounds/CWin10RS4InstallWA.h"

#include "device/devnode/CDevNode.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/ProcessControl.h"
#include "foundation/services/CService.h"
#include "foundation/system/FsRedirection.h"
#include "foundation/system/SystemFolders.h"

#include <cstring>

namespace {

// Deletes or renames the co-installer that a device's registry value names, then clears away the
// applications that belong with it. Run chains the steps: IsCase looks for a cabinet or folder in
// the install path, DeletePreviousRQIFile deals with the file, and StopApps follows only if that
// succeeded. Run's result covers the file step alone, as StopApps reports nothing back. StopApps
// works through these arrays in order, and the folder entries start with a backslash because they
// are appended to the Program Files path.
const char* const kServices[] = {"RuDazOvu", "QvAudioSvc", "ZuVedeVar"};
const char* const kProcessesFirst[] = {"MicPerch.exe", "MicPerch64.exe"};
const char* const kProcessesAfter[] = {"Auralith3.exe", "Eddy.exe", "EddyTray.exe", "AppShadow.exe"};
const char* const kFolders[] = {"\\Telvoric\\AL3", "\\Telvoric\\Eddy", "\\Telvoric\\MicPerch"};

// A name of a file in the system folder itself: no folder part, drive, stream or parent.
BOOL IsBareFileName(const CString& csName)
{
    // "RQ.DLL" passes, "..\RQ.DLL" fails on the backslash and "C:RQ.DLL" on the colon. "." and
    // ".." contain none of the three characters, so they need tests of their own.
    return !csName.IsEmpty() && csName != "." && csName != ".." && strpbrk(csName.GetString(), "\\/:") == NULL;
}

} // namespace

BOOL CWin10RS4InstallWA::Run(const _DEVICE_DATA& DeviceData)
{
    LOG_SCOPE("CWin10RS4InstallWA::Run");
    BOOL bRetVal = FALSE;
    if (IsCase(DeviceData)) {
        bRetVal = DeletePreviousRQIFile(DeviceData.csDeviceID.GetString());
        if (bRetVal)
            StopApps();
    }
    // FALSE covers two outcomes that the caller cannot tell apart: the package is not of this
    // kind, or the old file was not removed.
    _log.Exit("CWin10RS4InstallWA::Run : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CWin10RS4InstallWA::IsCase(const _DEVICE_DATA& DeviceData)
{
    CFileUtils files;
    const CString csFolder = DeviceData.csInstallPath;
    // With an empty install path the joined names would start with a backslash and be looked up in
    // the root of the current drive, so that case is ruled out first.
    return !csFolder.IsEmpty() && (files.IsFileExist(csFolder + "\\" RS4_AL3_CABINET) ||
                                   files.IsFolderExist(csFolder + "\\" RS4_AL3_FOLDER));
}

BOOL CWin10RS4InstallWA::ReadFirstCoInstallerName(LPCSTR pszDeviceID, CString& csName)
{
    LOG_SCOPE("CWin10RS4InstallWA::ReadFirstCoInstallerName : %s", pszDeviceID != NULL ? pszDeviceID : "");
    CDevNode node;
    if (!node.FindDevice(pszDeviceID, FALSE, TRUE, NULL)) {
        _log.Detail("no such device present");
        return FALSE;
    }
    // Room for the terminators the value may lack.
    BYTE abValue[RS4_COINSTALLERS_BUFFER_SIZE + 2] = {};
    DWORD dwSize = RS4_COINSTALLERS_BUFFER_SIZE;
    if (node.GetDevRegValue(RS4_COINSTALLERS_VALUE, abValue, &dwSize) == 0) {
        _log.Detail("no %s value", RS4_COINSTALLERS_VALUE);
        return FALSE;
    }
    // The conversion stops at the first zero byte, so only the first string of the value counts.
    // "RQ.DLL,Entry" gives nComma 6 and the name "RQ.DLL".
    CString csFirst(reinterpret_cast<const char*>(abValue));
    const int nComma = csFirst.Find(',');
    if (nComma < 0) {
        _log.Detail("%s without a comma: %s", RS4_COINSTALLERS_VALUE, csFirst.GetString());
        return FALSE;
    }
    csName = csFirst.Left(nComma);
    csName.Trim();
    if (!IsBareFileName(csName)) {
        _log.Failure("co-installer %s is no file of the system folder: left", csName.GetString());
        return FALSE;
    }
    return TRUE;
}

// The name must pass ReadFirstCoInstallerName and the file must pass IsRQI7File before anything is
// touched. redirectionOff stays in scope to the end, so that the check, the deletion and the move
// all reach the same file.
BOOL CWin10RS4InstallWA::DeletePreviousRQIFile(LPCSTR pszDeviceID)
{
    LOG_SCOPE("CWin10RS4InstallWA::DeletePreviousRQIFile");
    CString csName;
    if (!ReadFirstCoInstallerName(pszDeviceID, csName))
        return FALSE;
    // The native system folder: a 32-bit program's view of it would be SysWOW64.
    CRedirectionOff redirectionOff;
    char szSystem[MAX_PATH] = {};
    UINT cch = GetSystemDirectoryA(szSystem, MAX_PATH);
    // Checks the longest path built below, the moved-aside one: folder, backslash, name, and
    // extension with its terminator, which sizeof includes. With 19 characters of folder, 10 of
    // name and a 4-character extension that is 19 + 1 + 10 + 5 = 35. A folder too long for the
    // buffer is caught too, since cch is then the size needed.
    if (cch == 0 || cch + 1 + csName.GetLength() + sizeof RS4_MOVED_ASIDE_EXTENSION > MAX_PATH)
        return FALSE;
    const CString csRQIFile = CString(szSystem) + "\\" + csName;
    _log.Detail("csRQIFile: %s", csRQIFile.GetString());
    if (!CFileUtils().IsRQI7File(csRQIFile)) {
        _log.Failure("%s is not the maker's co-installer: left", csRQIFile.GetString());
        return FALSE;
    }
    BOOL bRetVal = DeleteFileA(csRQIFile);
    if (bRetVal) {
        _log.Detail("deleted");
    } else {
        const CString csMoved = csRQIFile + RS4_MOVED_ASIDE_EXTENSION;
        // Windows refuses to delete a library that is in use but usually lets it be renamed on the
        // same volume, which frees the original name. The replace flag lets the move succeed when
        // an earlier run left a file of that name.
        bRetVal = MoveFileExA(csRQIFile, csMoved, MOVEFILE_REPLACE_EXISTING);
        if (bRetVal)
            _log.Detail("moved aside to %s", csMoved.GetString());
        else
            _log.Failure("neither deleted nor moved aside : GetLastError() = %lu", GetLastError());
    }
    _log.Exit("CWin10RS4InstallWA::DeletePreviousRQIFile : bRetVal = %d", bRetVal);
    return bRetVal;
}

// Programs are stopped before their folders are deleted, because Windows will not delete the file
// of a running program.
void CWin10RS4InstallWA::StopApps()
{
    LOG_SCOPE("CWin10RS4InstallWA::StopApps");
    CService service;
    for (const char* pszService : kServices)
        service.StopAService(pszService, TRUE);
    for (const char* pszProcess : kProcessesFirst)
        KillThisGuy(pszProcess);

    _CLOSE_APP_WINDOW_DATA companion;
    companion.csAppName = RS4_COMPANION_WINDOW_TITLE;
    companion.uExitMsg = 0;
    companion.dwFlags = CLOSE_APP_BY_WINDOW_TITLE;
    // Both exit requests go out before the loop that kills the processes, which gives the
    // applications a chance to close by themselves.
    SendExitMsgToApp(&companion);
    _CLOSE_APP_WINDOW_DATA tray;
    tray.csAppName = RS4_TRAY_APPLICATION;
    tray.csMonitorValueName = RS4_TRAY_SYNC_VALUE;
    tray.uExitMsg = RS4_TRAY_SYNC_BIT;
    tray.dwFlags = CLOSE_APP_BY_MONITOR_VALUE;
    SendExitMsgToApp(&tray);
    for (const char* pszProcess : kProcessesAfter)
        KillThisGuy(pszProcess);

    CString csProgramFiles;
    if (!GetNativeProgramFilesFolder(csProgramFiles)) {
        _log.Failure("ProgramFilesDir could not be read: the applications' folders stay");
        // Without the root, the entries of kFolders would resolve against the current drive, so
        // nothing is deleted.
        return;
    }
    CFileUtils files;
    for (const char* pszFolder : kFolders) {
        const CString csFolder = csProgramFiles + pszFolder;
        if (!files.IsFolderExist(csFolder))
            continue;
        // A refused folder is logged and left, and the loop goes on to the next.
        if (IsRemovableProgramFolder(csFolder))
            files.DeleteFolder(csFolder, 0);
        else
            _log.Failure("Refused to delete %s", csFolder.GetString());
    }
}
