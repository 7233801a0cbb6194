// The self-deleting uninstaller copy: both its ends. The uninstaller makes the copy, starts it at
// exit and waits for its signal; the copy waits for the uninstaller to end and deletes it.
#include "app/restart/SelfDeleteCopy.h"

#include "app/engines/UninstallEngineCalls.h"
#include "app/restart/SelfDeleteCopyFile.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/AdminOnlyFolder.h"
#include "foundation/files/AdminOnlyTree.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/HeldPath.h"
#include "foundation/files/RemovalGuards.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/SystemFolders.h"

#include <cstdlib>

namespace {

// The maker's folder below a Program Files folder.
#define MAKER_PROGRAM_FOLDER "Telvoric"
// Where the install engine records the installed uninstaller.
#define RECORDED_UNINSTALLER_VALUE "UninstallPath"
constexpr DWORD RECORDED_UNINSTALLER_SIZE = 260;
// The hand-shake event: only administrators and the system may use it.
#define SELF_DELETE_EVENT_SDDL "D:P(A;;GA;;;BA)(A;;GA;;;SY)"
// The start of the copy: no busy cursor.
constexpr DWORD SELF_DELETE_STARTUP_FLAGS = STARTF_FORCEOFFFEEDBACK;
// The folder is deleted after ownership is taken, and its emptied parents with it.
constexpr DWORD SELF_DELETE_FOLDER_FLAGS = DELETE_FOLDER_TAKE_OWNERSHIP | DELETE_FOLDER_UPPER_FOLDERS;

CString FolderOf(const CString& csPath)
{
    return csPath.Left(csPath.ReverseFind('\\') + 1);
}

BOOL SameFolder(const CString& csFirst, const CString& csSecond)
{
    CString csA, csB;
    return GetCanonicalPath(csFirst, csA) && GetCanonicalPath(csSecond, csB) && csA.CompareNoCase(csB) == 0;
}

// TRUE when the folder holds that one file and nothing else.
BOOL HoldsOnly(const CString& csFolder, const CString& csName)
{
    WIN32_FIND_DATAA found;
    CFindHandle hFind(FindFirstFileA(csFolder + "*", &found));
    if (!hFind.IsValid())
        return FALSE;
    BOOL bOnly = FALSE;
    do {
        if (lstrcmpA(found.cFileName, ".") == 0 || lstrcmpA(found.cFileName, "..") == 0)
            continue;
        if (csName.CompareNoCase(found.cFileName) != 0)
            return FALSE;
        bOnly = TRUE;
    } while (FindNextFileA(hFind.Get(), &found));
    return bOnly;
}

} // namespace

BOOL IsSelfDeleteCopyPath(LPCSTR pszProgramPath)
{
    const CString csPath(pszProgramPath != NULL ? pszProgramPath : "");
    const int nFile = csPath.ReverseFind('\\');
    if (nFile < 0 || csPath.Mid(nFile + 1).CompareNoCase(SELF_DELETE_COPY_FILE_NAME) != 0 ||
        !LiesInWindowsTempCopyFolder(csPath))
        return FALSE;
    const CString csFolder = csPath.Left(nFile);
    const CString csMark(SELF_DELETE_FOLDER_MARK);
    const CString csLastPart = csFolder.Mid(csFolder.ReverseFind('.') + 1);
    return csFolder.ReverseFind('.') > csFolder.ReverseFind('\\') &&
           csLastPart.Left(csMark.GetLength()).CompareNoCase(csMark) == 0;
}

void GetProgramFolderName(DWORD dwMode, LPCSTR pszProgramPath, CString& csName)
{
    csName.Empty();
    CString csFolder(pszProgramPath != NULL ? pszProgramPath : "");
    int nCut = csFolder.ReverseFind('\\');
    if (nCut < 0)
        return;
    csFolder = csFolder.Left(nCut);
    if (dwMode & INSTALL_32TO64_MODE) {
        nCut = csFolder.ReverseFind('\\');
        if (nCut < 0)
            return;
        csFolder = csFolder.Left(nCut);
    }
    nCut = csFolder.ReverseFind('\\');
    if (nCut >= 0)
        csName = csFolder.Mid(nCut + 1);
}

BOOL IsRecordedInstallFolder(LPCSTR pszProgramPath, LPCSTR pszParmsRegKey)
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetStoredUninstallerView());
    CString csRecorded;
    if (!key.ReadBoundedString(pszParmsRegKey, RECORDED_UNINSTALLER_VALUE, RECORDED_UNINSTALLER_SIZE, csRecorded))
        return FALSE;
    csRecorded.Remove('"');
    csRecorded.Trim();
    return !csRecorded.IsEmpty() && SameFolder(FolderOf(csRecorded), FolderOf(pszProgramPath));
}

CString BuildSelfDeletionCmdLine(LPCSTR pszCopyPath, DWORD dwProcessId, DWORD dwMode, ULONGLONG ullSetupConfig,
                                 BOOL bRecordedFolder, LPCSTR pszDeviceFilter, LPCSTR pszUninstallerPath)
{
    CString csCmdLine;
    csCmdLine.Format("\"%s\" 0x%lX %lu %lu %lu %d \"%s\" \"%s\"", pszCopyPath, dwProcessId, dwMode & SELF_DELETE_MODE_BITS,
                     static_cast<DWORD>(ullSetupConfig >> 32) & SELF_DELETE_CONFIG_HIGH_BITS,
                     static_cast<DWORD>(ullSetupConfig) & SELF_DELETE_CONFIG_LOW_BITS, bRecordedFolder ? 1 : 0,
                     pszDeviceFilter, pszUninstallerPath);
    return csCmdLine;
}

BOOL ScheduleSelfDeletionTask(LPCSTR pszCopyPath, LPCSTR pszUninstallerPath, LPCSTR pszDeviceFilter, DWORD dwMode,
                              ULONGLONG ullSetupConfig, BOOL bRecordedFolder, BOOL* pbStarted)
{
    LOG_SCOPE("ScheduleSelfDeletionTask");
    BOOL bRetVal = FALSE;
    if (pbStarted != NULL)
        *pbStarted = FALSE;
    // A quote inside a piece would shift the copy's reading of its line.
    CString csFilter(pszDeviceFilter != NULL && *pszDeviceFilter ? pszDeviceFilter : "ALL");
    if (pszCopyPath == NULL || *pszCopyPath == '\0' || csFilter.Find('"') >= 0 || strchr(pszUninstallerPath, '"')) {
        _log.Failure("no copy, or a double quote in the device filter or the uninstaller path");
        _log.Exit("ScheduleSelfDeletionTask : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    const DWORD dwProcessId = GetCurrentProcessId();
    char szEvent[32];
    wsprintfA(szEvent, SELF_DELETE_EVENT_FORMAT, dwProcessId);
    CAdminOnlySecurity security(SELF_DELETE_EVENT_SDDL);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), security.Get(), FALSE};
    SetLastError(ERROR_SUCCESS);
    CKernelHandle hEvent(CreateEventA(security.Get() != NULL ? &sa : NULL, TRUE, FALSE, szEvent));
    // An event that someone made before us could be set by anyone: it tells nothing.
    if (!hEvent.IsValid() || GetLastError() == ERROR_ALREADY_EXISTS) {
        _log.Failure("the event %s could not be created, error = %lu", szEvent, GetLastError());
        _log.Exit("ScheduleSelfDeletionTask : bRetVal = %d", bRetVal);
        return bRetVal;
    }
    CString csCmdLine = BuildSelfDeletionCmdLine(pszCopyPath, dwProcessId, dwMode, ullSetupConfig, bRecordedFolder,
                                                 csFilter, pszUninstallerPath);
    _log.Detail("cmdlnp = %s", csCmdLine.GetString());
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = SELF_DELETE_STARTUP_FLAGS;
    PROCESS_INFORMATION pi = {};
    // The copy works in its own folder: a current folder is held open, and the copy would keep the
    // uninstaller's folder, which it is to delete, from going.
    const CString csCopyFolder = FolderOf(pszCopyPath);
    if (CreateProcessA(pszCopyPath, csCmdLine.GetBuffer(), NULL, NULL, TRUE, 0, NULL,
                       csCopyFolder.IsEmpty() ? NULL : csCopyFolder.GetString(), &si, &pi)) {
        csCmdLine.ReleaseBuffer();
        if (pbStarted != NULL)
            *pbStarted = TRUE;
        CKernelHandle hProcess(pi.hProcess);
        CloseHandle(pi.hThread);
        // The copy signals as soon as it runs; one that dies first ends the wait too.
        HANDLE waits[2] = {hEvent.Get(), hProcess.Get()};
        const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, SELF_DELETE_SIGNAL_WAIT_MS);
        bRetVal = dwWait == WAIT_OBJECT_0;
        if (!bRetVal)
            _log.Failure("the copy did not signal, wait = %lu", dwWait);
    } else {
        csCmdLine.ReleaseBuffer();
        _log.Failure("the copy %s could not be started, error = %lu", pszCopyPath, GetLastError());
    }
    _log.Exit("ScheduleSelfDeletionTask : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL RunSelfDeleteAtExit(CSelfDeleteCopyFile& copy, LPCSTR pszUninstallerPath, DWORD dwMode, ULONGLONG ullSetupConfig,
                         LPCSTR pszDeviceFilter, BOOL bRecordedFolder)
{
    BOOL bStarted = FALSE;
    const BOOL bRetVal = ScheduleSelfDeletionTask(copy.GetPath(), pszUninstallerPath, pszDeviceFilter, dwMode,
                                                  ullSetupConfig, bRecordedFolder, &bStarted);
    if (bStarted)
        copy.MarkStarted();
    else
        copy.RemoveUnstarted();
    return bRetVal;
}

int SplitSelfDeletionCmdLine(CString* pPieces, int nCapacity, LPCSTR pszText)
{
    if (pPieces == NULL || pszText == NULL)
        return 0;
    int nCount = 0;
    const char* p = pszText;
    while (*p != '\0' && nCount < nCapacity) {
        while (*p == ' ' || *p == '\t')
            ++p;
        CString csPiece;
        BOOL bQuoted = FALSE;
        while (*p != '\0' && (bQuoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"')
                bQuoted = !bQuoted;
            else
                csPiece += *p;
            ++p;
        }
        if (!csPiece.IsEmpty())
            pPieces[nCount++] = csPiece;
    }
    return nCount;
}

BOOL SignalParentAndWait(DWORD dwProcessId)
{
    LOG_SCOPE("SignalParentAndWait : dwProcessId = %lX", dwProcessId);
    char szEvent[32];
    wsprintfA(szEvent, SELF_DELETE_EVENT_FORMAT, dwProcessId);
    CKernelHandle hEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, szEvent));
    // Opened before the signal: once signalled, the process may end and its id be reused.
    CKernelHandle hProcess(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    if (!hEvent.IsValid() || !SetEvent(hEvent.Get())) {
        _log.Failure("the event %s could not be opened or set, error = %lu", szEvent, GetLastError());
        return FALSE;
    }
    if (hProcess.IsValid() && WaitForSingleObject(hProcess.Get(), SELF_DELETE_PARENT_WAIT_MS) != WAIT_OBJECT_0)
        _log.Failure("the uninstaller still runs after %lu ms", SELF_DELETE_PARENT_WAIT_MS);
    return TRUE;
}

void WaitForProcessToEnd(LPCSTR pszFilePath)
{
    LOG_SCOPE("WaitForProcessToEnd : %s", pszFilePath);
    CFileUtils fu;
    for (int i = 0; i < SELF_DELETE_FILE_WAIT_STEPS && fu.IsProcessRunning(CString(pszFilePath)); ++i)
        ClockSleep(SELF_DELETE_FILE_WAIT_STEP_MS);
    ClockSleep(SELF_DELETE_FILE_WAIT_STEP_MS);
}

BOOL IsBelowMakerProgramFolder(LPCSTR pszFolder)
{
    CString csFolder;
    if (!GetCanonicalPath(pszFolder, csFolder) || !IsRemovableProgramFolder(csFolder))
        return FALSE;
    CStringList cslProgramFiles, cslProtected;
    GetProgramFilesFolders(cslProgramFiles, cslProtected);
    for (POSITION pos = cslProgramFiles.GetHeadPosition(); pos != NULL;) {
        CString csMaker;
        if (GetCanonicalPath(cslProgramFiles.GetNext(pos) + "\\" MAKER_PROGRAM_FOLDER, csMaker) &&
            IsPathBelow(csFolder, csMaker))
            return TRUE;
    }
    return FALSE;
}

BOOL DeleteFileAndDirectory(LPCSTR pszUninstallerFile, DWORD dwConfigLow, DWORD dwConfigHigh, BOOL bRecordedFolder)
{
    LOG_SCOPE("DeleteFileAndDirectory");
    _log.Detail("szUninstallerFile = %s, ullSetupConfig = %lX", pszUninstallerFile, dwConfigLow);
    BOOL bRebootRequired = FALSE;
    CFileUtils fu;
    const CString csFile(pszUninstallerFile);
    const CString csFolder = FolderOf(csFile);
    const CString csName = csFile.Mid(csFile.ReverseFind('\\') + 1);
    // Only the program's own file goes, and only from the recorded install folder in the maker's
    // Program Files folder (or a folder there that holds nothing else: an application's, whose
    // other files its own uninstall took), where no one but administrators can change anything:
    // never from the folder of a package started from anywhere else, whatever the line names.
    CHeldPath held;
    if (!IsBelowMakerProgramFolder(csFolder) || !(bRecordedFolder || HoldsOnly(csFolder, csName)) ||
        !IsInsideAdminOnlyTree(csFile)) {
        _log.Failure("%s is not in the recorded install folder: nothing deleted", pszUninstallerFile);
    } else if (!held.Hold(csFolder, HELD_PATH_MUST_EXIST)) {
        _log.Failure("the folder cannot be held (error %lu at %s): nothing deleted", held.GetError(),
                     held.GetRefusedLevel().GetString());
    } else if (!fu.IsFileExist(csFile) || !fu.DuZORFile(csFile)) {
        _log.Failure("%s is no copy of this program: nothing deleted", pszUninstallerFile);
    } else if (held.DeleteInside(csName)) {
        held.Release();
        ClockSleep(SELF_DELETE_FOLDER_PAUSE_MS);
        if (bRecordedFolder || fu.IsFolderEmpty(csFolder))
            fu.DeleteFolder(csFolder, SELF_DELETE_FOLDER_FLAGS);
        else
            _log.Detail("the folder %s stays: not the recorded install folder", csFolder.GetString());
    } else {
        // Still in use: it goes at the restart, which only its administrators-only folder allows.
        _log.Detail("not deleted now, error %lu", GetLastError());
        held.Release();
        bRebootRequired = fu.DeletePathOnReboot(csFile);
    }
    if (dwConfigHigh & SELF_DELETE_ROOT_INSTANCE_HIGH)
        fu.DeleteUninstallerFolders(csFolder);
    _log.Exit("DeleteFileAndDirectory : bRebootRequired = %d", bRebootRequired);
    return bRebootRequired;
}

void RunSelfDeletion(LPCSTR pszCmdLine, DWORD* pdwMode, ULONGLONG* pullSetupConfig)
{
    LOG_SCOPE("RunSelfDeletion : cmd_line = %s", pszCmdLine != NULL ? pszCmdLine : "");
    CString pieces[SELF_DELETE_PIECE_COUNT];
    const int nCount = SplitSelfDeletionCmdLine(pieces, SELF_DELETE_PIECE_COUNT, pszCmdLine);
    *pdwMode = 0;
    *pullSetupConfig = 0;
    // Only a whole line says which file to delete; anything less deletes nothing.
    if (nCount != SELF_DELETE_PIECE_COUNT) {
        _log.Failure("%d pieces instead of %d: nothing done", nCount, SELF_DELETE_PIECE_COUNT);
        return;
    }
    const DWORD dwProcessId = strtoul(pieces[SELF_DELETE_PIECE_PROCESS_ID], NULL, 16);
    const DWORD dwMode = strtoul(pieces[SELF_DELETE_PIECE_MODE], NULL, 10) & SELF_DELETE_MODE_BITS;
    const DWORD dwHigh = strtoul(pieces[SELF_DELETE_PIECE_CONFIG_HIGH], NULL, 10) & SELF_DELETE_CONFIG_HIGH_BITS;
    DWORD dwLow = strtoul(pieces[SELF_DELETE_PIECE_CONFIG_LOW], NULL, 10) & SELF_DELETE_CONFIG_LOW_BITS;
    const BOOL bRecordedFolder = pieces[SELF_DELETE_PIECE_RECORDED_FOLDER] == "1";
    const CString& csUninstaller = pieces[SELF_DELETE_PIECE_UNINSTALLER];

    SignalParentAndWait(dwProcessId);
    WaitForProcessToEnd(csUninstaller);
    if (DeleteFileAndDirectory(csUninstaller, dwLow, dwHigh, bRecordedFolder)) {
        _log.Reboot("%s", "");
        dwLow |= static_cast<DWORD>(REBOOT_REQUIRED);
    }
    DeleteUninstallerInfo(pieces[SELF_DELETE_PIECE_DEVICE_FILTER]);
    *pdwMode = dwMode;
    *pullSetupConfig = (static_cast<ULONGLONG>(dwHigh) << 32) | dwLow;
    _log.Exit("RunSelfDeletion");
}
