// CFileUtils: the program's stateless toolbox of file, folder, version-block and process
// operations. The install engine inherits it as an empty base; every other caller makes a local
// instance. Its operations live in one source file per concern (FileTests.cpp, PathHelpers.cpp,
// ...); further concerns add their members here and their code in a file of their own.
#pragma once

#include "foundation/files/FileOperationCodes.h"
#include "foundation/helpersvc/MonitorAppSyncInfo.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

// The local date of a file's last write, as GetFileDate reports it.
struct FILE_DATE {
    DWORD dwMonth; // 1-12
    DWORD dwDay;   // day of the month
    DWORD dwYear;  // four digits
};

// Limits of the path buffers the file operations work in (characters, terminator included).
constexpr DWORD FILEUTILS_PATH_BUFFER = 260;
// The resource type of the files the program carries inside its own executable.
#define FILEUTILS_EMBEDDED_FILE_TYPE "FILES"
// The first bytes of an embedded file the build stored packed (a gzip member follows them).
#define FILEUTILS_PACKED_FILE_MAGIC "YORZ"
// INF directory ids that GetPathFromDirID resolves itself; from FILEUTILS_DIRID_SHELL_BASE on, the
// id is that base plus a shell folder id (CSIDL).
constexpr int FILEUTILS_DIRID_WINDOWS = 10;
constexpr int FILEUTILS_DIRID_SYSTEM = 11;
constexpr int FILEUTILS_DIRID_DRIVERS = 12;
constexpr int FILEUTILS_DIRID_SHELL_BASE = 16384;

// Text files larger than this (bytes) are not compared (the callers compare INF and setup files).
constexpr DWORD TEXT_COMPARE_MAX_FILE = 64 * 1024 * 1024;

class CFileUtils {
public:
    // ---- File and folder tests (FileTests.cpp) ----

    // TRUE for an existing file (not a folder); a wildcard path answers for its first match.
    BOOL IsFileExist(LPCSTR pszPath);
    BOOL IsFileExist(const CString& csPath);
    // TRUE when the folder can be listed.
    BOOL IsFolderExist(LPCSTR pszFolder);
    BOOL IsFolderExist(const CString& csFolder);
    BOOL IsFolderExist(LPCWSTR pszFolder);
    // TRUE when nothing but "." and ".." is in the folder; a missing folder counts as empty.
    BOOL IsFolderEmpty(LPCSTR pszFolder);
    BOOL IsFolderEmpty(LPCWSTR pszFolder);
    // TRUE when no file lies directly in the folder (sub-folders allowed); a missing folder too.
    BOOL IsFolderFreeOfFiles(LPCSTR pszFolder);
    // Creates the folder part of a file path with every missing level, through the held walk (a
    // link on the way makes nothing); TRUE only when it was missing and has been created.
    BOOL CreateParentFolder(LPCSTR pszPath);
    // TRUE when the folder disappears within six checks 100 ms apart.
    BOOL WaitForFolderDeleteCompletion(LPCSTR pszFolder);
    // Copies the source folder onto the destination folder (created when missing), so that the
    // destination holds what the source holds. A source whose last part has wildcards
    // ("C:\src\*.*") copies its matches into the destination. A link in the source is left out;
    // the destination is written through the held walk, so a link there refuses what would pass.
    BOOL CopyFolderUsingShell(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder);

    // ---- Path, text-file and resource helpers (PathHelpers.cpp, EmbeddedFiles.cpp,
    //      FileContent.cpp) ----

    // The folder of an INF directory id into pszPath (at least FILEUTILS_PATH_BUFFER characters);
    // left as it was when the id names no folder.
    void GetPathFromDirID(int nDirID, LPSTR pszPath);
    // Resolves every "\..\" of the path in place; paths of FILEUTILS_PATH_BUFFER characters or more
    // are left unchanged.
    void CollapseParentRefs(LPSTR pszPath);
    // The path as the shell's desktop folder parses and names it; FALSE (csOut unchanged) when
    // the shell cannot parse it.
    BOOL GetFullPathViaShell(const CString& csIn, CString& csOut);
    // Removes the "downloaded from the internet" mark of a file; a missing mark is no failure.
    void DeleteZoneIdentifier(LPCSTR pszPath);
    // Writes the embedded file with that id to the destination, replacing an existing file.
    // bThisModule 1: the module of the program's code, else the process's executable.
    BOOL ExtractFromRCFile(WORD wResourceId, LPCSTR pszDestination, BOOL bThisModule);
    // The local date of the file's last write; FALSE (record unchanged) when it cannot be read.
    BOOL GetFileDate(LPCSTR pszPath, FILE_DATE* pFileDate);
    // TRUE when the two text files hold the same lines, each trimmed at both ends. A file larger
    // than TEXT_COMPARE_MAX_FILE is not read: the answer is then FALSE.
    BOOL IsSameTextFile(LPCSTR pszFirstPath, LPCSTR pszSecondPath);
    // TRUE when both files can be read whole and hold the same bytes (neither larger than
    // TEXT_COMPARE_MAX_FILE).
    BOOL IsSameFileContent(LPCSTR pszFirstPath, LPCSTR pszSecondPath);

    // ---- Version blocks and self-recognition (VersionBlocks.cpp, InstanceCounts.cpp) ----

    // One string of the file's version block, from the first translation that has it, into the
    // caller's buffer (closed within it); FALSE when no translation has it.
    BOOL GetFileVersionString(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize);
    BOOL GetFileDescription(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize);
    BOOL GetFileProductName(LPCSTR pszPath, LPSTR pszBuffer, DWORD dwBufferSize);
    // A setup program built with the InstallShield tools.
    BOOL IsMacrovisionFile(LPCSTR pszPath);
    // A copy of this program (path may be in double quotes).
    BOOL DuZORFile(LPCSTR pszFileName);
    // A copy of this program's hardware edition.
    BOOL IsHWYORFile(LPCSTR pszFileName);
    // A copy of this program of generation 7.
    BOOL DuZOR7File(LPCSTR pszFileName);
    // The maker's device co-installer of generation 7.
    BOOL IsRQI7File(LPCSTR pszFileName);
    // A copy of this program that supports the asynchronous install.
    BOOL DuZORFileSupportAsyncInstall(LPCSTR pszFileName);
    // TRUE unless the destination's version is newer than the source's (fields compared as
    // numbers); TRUE too when either version cannot be read.
    BOOL IsSourceVersionNotOlder(LPCSTR pszSourcePath, LPCSTR pszDestinationPath);
    // Running processes of this program, the calling one included.
    DWORD GetNumOfYORsRunning();
    // Distinct running executables of this program and its sibling brands.
    DWORD NumberOfYORInstancesRunning();
    // TRUE when exactly one distinct hardware-edition executable runs.
    BOOL IsOnlyHWYORRunning();

    // ---- Process launching (SpawnApp.cpp, RunOnReboot.cpp, RunAsDesktopUser.cpp) ----

    // Starts a program (see SpawnAppCodes.h for the flags) and returns SPAWNAPP_STARTED ORed with
    // the child's exit code (259 when it still runs), or 0 when no way started it. bNoQuotes: the
    // program text is used as given instead of being put in double quotes. The wait ends after
    // twice dwStartAppTimeOut; 0 waits up to SPAWNAPP_LONGEST_WAIT_MS.
    DWORD SpawnApp(LPCSTR pszExeName, LPCSTR pszCmdArg, BOOL bWaitForProcess, BOOL bNoQuotes,
                   DWORD dwStartAppTimeOut, int nShowCmd, DWORD dwFlags, LPCSTR pszInstAppFN = NULL);
    // Registers the program to run at the next logon of any user from an administrators-only copy
    // of its folder under the Windows temporary folder. FALSE when that could not be arranged.
    BOOL RunOnReboot(LPCSTR pszExeName, LPCSTR pszCmdArg, LPCSTR pszInstAppFN);
    // Starts a program with the token of the desktop shell (the user who owns the desktop). On
    // success the process information holds the child's handles, which the caller closes.
    BOOL RunAsDesktopUser(LPCSTR pszApplication, LPCSTR pszCommandLine, LPCSTR pszCurrentDir,
                          STARTUPINFOA* pStartupInfo, PROCESS_INFORMATION* pProcessInfo);

    // ---- Process queries (ProcessQueries.cpp) ----

    // TRUE when a process of the current user runs the program at exactly this path.
    BOOL IsAppRunning(LPCSTR pszFullPath);
    // TRUE when a process runs whose module name (or, for a name with a colon, full path)
    // contains the given name or is contained in it.
    BOOL IsProcessRunning(const CString& csFileName);
    // TRUE when the open process runs the program at exactly this full path.
    BOOL IsFullNameProcessRunning(const CString& csFileNamePath, HANDLE hProcess);
    // Ends every process that runs the program at this full path; TRUE when one was ended.
    BOOL TerminateApp(const CString& csFileNamePath);
    // Ends that one process if it runs the program at this full path.
    BOOL TerminateApp1(const CString& csFileNamePath, DWORD dwProcessID);

    // ---- File operations (FileOperations.cpp); flags and results in FileOperationCodes.h ----

    // Copies one file; 1 copied, 0 not. The destination is replaced in place when possible. It is
    // written through the held walk: a link on the way or at it, or a file of two names, refuses it.
    DWORD CopyAFile(LPCSTR pszSourceFile, LPCSTR pszDestinationFile, DWORD dwDestFlag);
    DWORD CopyAFile(const CString& csSourceFile, const CString& csDestinationFile, DWORD dwDestFlag);
    // TRUE when the destination is missing or was not last written later than the source.
    BOOL IsDestinationNotNewer(LPCSTR pszSourceFile, LPCSTR pszDestinationFile);
    // Deletes one file, escalating as far as the flags allow; returns the result word. The deletion
    // goes through the held walk: a link on the way or at the file, or a file of more than one name,
    // is refused and never escalated.
    DWORD DeleteAFile(LPCSTR pszFileToDelete, DWORD dwFlags);
    DWORD DeleteAFile(const CString& csFileToDelete, DWORD dwFlags);
    DWORD DeleteAFile(LPCWSTR pszFileToDelete, DWORD dwFlags);
    // Gives the administrators ownership and full access of a file or folder, set on a handle of the
    // path itself; TRUE when both were set. A reparse point or a file of more than one name is
    // refused (FALSE), as is a path that cannot be opened so.
    BOOL TakeOwnership(LPCSTR pszPath);

    // ---- Restart-time deletions (DeleteOnReboot.cpp) ----

    // Schedules an existing file, then its folders upward, for deletion at the next restart;
    // TRUE when the file was scheduled.
    BOOL DeletePathOnReboot(LPCSTR pszPath);
    BOOL DeletePathOnReboot(const CString& csPath);
    // Schedules a folder and its parents for deletion at the next restart (not their contents);
    // TRUE when at least the folder itself was scheduled.
    BOOL DeleteFolderOnReboot(const CString& csFolder);
    // Takes the pending restart-time operations on these paths off the system's list.
    void ResetDeleteOnRebootList(CStringList& cslPaths);

    // ---- Folder removal (FolderRemoval.cpp) ----

    // Removes the emptied folders above a path, innermost first; DELETE_UPPER_FOLDERS_REBOOT when
    // one below the Program Files folder could only be scheduled for the next restart.
    DWORD DeleteUpperFolders(LPCSTR pszFolderName);
    DWORD DeleteUpperFolders(LPCWSTR pszFolderName);
    // Deletes a folder tree for good, held from the drive down (a link in it goes as a link, one on
    // the way leaves it all): 0 success, DELETE_FOLDER_NOT_REMOVED, or DELETE_FOLDER_NO_NAME.
    int DeleteFolder(LPCSTR pszFolderName, DWORD dwFlags);
    int DeleteFolder(const CString& csFolderName, DWORD dwFlags);

    // ---- File lists and folder trees (FolderTrees.cpp, UninstallerFolders.cpp) ----

    // Removes every empty sub-folder at any depth (a chain of nested empty folders goes at once)
    // and, with bAlsoThisFolder, the folder itself when it is empty then. Always 0.
    DWORD DeleteLowerEmptyFolders(LPCSTR pszFolderName, BOOL bAlsoThisFolder);
    // Copies the source folder's contents into the destination folder (created when missing), then
    // deletes the destination's file of the name that pszExceptThisFile ends in.
    BOOL CopyFolder(LPCSTR pszSourceFolder, LPCSTR pszDestinationFolder, LPCSTR pszExceptThisFile);
    // Copies every file that the source pattern matches into the destination (a folder with its
    // trailing backslash, or a pattern whose folder is taken). FALSE when nothing matched or a
    // copy failed; the other files are copied all the same.
    BOOL CopyWildCardFiles(LPCSTR pszSrcFile, LPCSTR pszDstFile);
    // Deletes every file that the pattern matches, the emptied parent folders with each, and then
    // the pattern's folder when it is empty. FALSE when nothing matched or a deletion failed.
    // dwFlags: DeleteAFile's flags for each file.
    BOOL DeleteWildCardFiles(LPCSTR pszFile, DWORD dwFlags = DELETE_UPPER_FOLDERS);
    // Removes the folders of the uninstallers recorded under HKLM "Software\ISDel", the record,
    // the maker's uninstaller folder, and the parent of the given uninstaller folder when nothing
    // below it is a file. Only folders below Program Files that are not shared or system folders
    // are ever deleted, and no ownership is taken.
    void DeleteUninstallerFolders(const CString& csUninstallerFolderPath);
    // The total size of the files below the folder at any depth; files that cannot be opened
    // count nothing.
    ULONGLONG GetFolderSize(const CString& csFolderPath);

    // ---- Helper services and the asynchronous-install hand-shake (HelperServiceRequests.cpp,
    //      AppSync.cpp; see HelperServiceProtocol.h and HelperServiceCodes.h) ----

    // Asks the helper service to start the program in the logged-on user's session; TRUE when the
    // request was written. dwResourceSource 1 takes the service from the module of the code,
    // anything else from the program file.
    BOOL RunAsLoggedOnUser(LPCSTR pszExeName, LPCSTR pszCmdArg, DWORD dwResourceSource);
    // Starts the restart prompt program with this argument in the logged-on user's session.
    BOOL UserModeExeFromService(LPCSTR pszCmdArg);
    // Has the restart prompt close the maker's third-generation audio control panel.
    BOOL CloseAL3FromYORSrv();
    // Has a freshly installed update-package service delete the driver rollback files; TRUE when
    // the request was written.
    BOOL DeleteRollbackFilesUsingYORSrv2();
    // Remove "yorservice" / "yorservice2" and their programs when they are installed.
    void UnloadYORService();
    void UnloadYORService2();
    // TRUE when the companion application (TLVR_ADDON_*) is installed.
    BOOL IsTLVRAddOnAppInstalled(DWORD eTLVRAddOnApp);

    // The parent's records of the children it starts without waiting, the child's mark that it has
    // ended, and the parent's wait for those marks.
    void InitMonitorAppSyncInfo();
    void SetMonitorAppSyncInfo(const MonitorAppSyncInfo& info);
    void SignalMonitorAppSyncInfo();
    void MonitorAppSync(BOOL bWatchProcesses);
};

// The module that holds the program's code (not a new reference); NULL when it cannot be found.
HMODULE GetOwnModuleHandle();
