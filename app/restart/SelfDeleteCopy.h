// The uninstaller cannot delete its own file, so an uninstall works with a copy of the program:
// made at the start of the run in a fresh administrators-only folder (CSelfDeleteCopyFile), started
// at its very end, where it waits for the uninstaller to end and deletes it.
#pragma once

#include "framework/CString.h"

#include <windows.h>

class CSelfDeleteCopyFile;

// The copy's file name: a program file of this name runs as the copy.
#define SELF_DELETE_COPY_FILE_NAME "ZOZE.EXE"
// The hand-shake event, with the uninstaller's process id in lower-case hexadecimal.
#define SELF_DELETE_EVENT_FORMAT "push-me%x"
// The copy's folder is named after the program's folder; without one it gets this name.
#define SELF_DELETE_FOLDER_FALLBACK "YOR"
// What follows the last dot of the copy's folder name, before its unique part. The copy of a run
// from an administrators-only folder keeps the program's file name, which a package may spell
// "ZOZE.EXE"; its folder's name ends in a dot and hexadecimal digits alone, never in this.
#define SELF_DELETE_FOLDER_MARK "ZOZE-"

// The pieces of the copy's command line, in this order.
enum : int {
    SELF_DELETE_PIECE_PROCESS_ID = 0,   // the uninstaller's process id, "0x" and hexadecimal
    SELF_DELETE_PIECE_MODE,             // dwMode & SELF_DELETE_MODE_BITS
    SELF_DELETE_PIECE_CONFIG_HIGH,      // upper half of dwSetupConfig & SELF_DELETE_CONFIG_HIGH_BITS
    SELF_DELETE_PIECE_CONFIG_LOW,       // lower half of dwSetupConfig & SELF_DELETE_CONFIG_LOW_BITS
    SELF_DELETE_PIECE_RECORDED_FOLDER,  // 1: the uninstaller's folder is the recorded install folder
    SELF_DELETE_PIECE_DEVICE_FILTER,    // quoted: the uninstall's device filter ("I")
    SELF_DELETE_PIECE_UNINSTALLER,      // quoted: the uninstaller's full path
    SELF_DELETE_PIECE_COUNT
};
constexpr DWORD SELF_DELETE_MODE_BITS = 0xC0000000;        // SILENT_MODE, NO_REBOOT
constexpr DWORD SELF_DELETE_CONFIG_HIGH_BITS = 0x3100;     // CALLED_BY_INSTALLSHIELD, ROOT_INSTANCE, CFG_ESRP
constexpr DWORD SELF_DELETE_CONFIG_LOW_BITS = 0x2200000;   // REBOOT_REQUIRED, CLOSE_ARP_WINDOW_AT_EXIT
constexpr DWORD SELF_DELETE_ROOT_INSTANCE_HIGH = 0x1000;   // ROOT_INSTANCE in the upper half

// How long the uninstaller waits for the copy's signal, and the copy for the uninstaller to end;
// both waits also end when the other process ends.
constexpr DWORD SELF_DELETE_SIGNAL_WAIT_MS = 60000;
constexpr DWORD SELF_DELETE_PARENT_WAIT_MS = 120000;
// The copy's wait for processes of the uninstaller file: steps, their number, and a last pause.
constexpr DWORD SELF_DELETE_FILE_WAIT_STEP_MS = 1000;
constexpr int SELF_DELETE_FILE_WAIT_STEPS = 21;
// Between the file's deletion and its folder's.
constexpr DWORD SELF_DELETE_FOLDER_PAUSE_MS = 500;

// TRUE when the program file is the self-deleting copy: a file of the copy's name in a folder of
// its own in the Windows temporary folder, where the copy is made, whose name carries the copy's
// mark after its last dot. A folder of another place that merely has the name in its path is no
// copy's, nor is the folder of a run's administrators-only copy.
BOOL IsSelfDeleteCopyPath(LPCSTR pszProgramPath);

// The last component of the program's folder (with INSTALL_32TO64_MODE of the folder above it);
// empty when the program lies in a root folder.
void GetProgramFolderName(DWORD dwMode, LPCSTR pszProgramPath, CString& csName);

// TRUE when the program's folder is the install folder that the install engine recorded for the
// uninstaller ("UninstallPath" under the parameter key).
BOOL IsRecordedInstallFolder(LPCSTR pszProgramPath, LPCSTR pszParmsRegKey);

// The copy's command line: the quoted copy path and the pieces above.
CString BuildSelfDeletionCmdLine(LPCSTR pszCopyPath, DWORD dwProcessId, DWORD dwMode, ULONGLONG ullSetupConfig,
                                 BOOL bRecordedFolder, LPCSTR pszDeviceFilter, LPCSTR pszUninstallerPath);

// Starts the copy and waits for its signal. TRUE when it started and signalled; *pbStarted (when
// given) tells whether its process was started at all.
BOOL ScheduleSelfDeletionTask(LPCSTR pszCopyPath, LPCSTR pszUninstallerPath, LPCSTR pszDeviceFilter, DWORD dwMode,
                              ULONGLONG ullSetupConfig, BOOL bRecordedFolder, BOOL* pbStarted = NULL);
// The same for the copy the run made; a started copy is let go (it stays), one not started is
// removed.
BOOL RunSelfDeleteAtExit(CSelfDeleteCopyFile& copy, LPCSTR pszUninstallerPath, DWORD dwMode, ULONGLONG ullSetupConfig,
                         LPCSTR pszDeviceFilter, BOOL bRecordedFolder);

// Splits the copy's arguments at blanks outside double quotes (which are removed); stores at most
// nCapacity non-empty pieces and answers their count.
int SplitSelfDeletionCmdLine(CString* pPieces, int nCapacity, LPCSTR pszText);

// The copy's whole job; the mode bits and the configuration bits it hands back are ORed into the
// run's record.
void RunSelfDeletion(LPCSTR pszCmdLine, DWORD* pdwMode, ULONGLONG* pullSetupConfig);

// Tells the uninstaller that the copy runs, then waits (bounded) for it to end. FALSE when the
// event could not be opened or set.
BOOL SignalParentAndWait(DWORD dwProcessId);
// Waits (bounded) while a process of the file runs.
void WaitForProcessToEnd(LPCSTR pszFilePath);

// Deletes the uninstaller file (when it is a copy of this program) and, when its folder lies below
// the maker's Program Files folder and is the recorded install folder (bRecordedFolder) or is left
// empty, that folder. TRUE only when a deletion was scheduled for the next restart.
BOOL DeleteFileAndDirectory(LPCSTR pszUninstallerFile, DWORD dwConfigLow, DWORD dwConfigHigh, BOOL bRecordedFolder);

// TRUE when the folder may be deleted as the program's install folder: strictly below the maker's
// folder of one of the Program Files folders, and a removable program folder.
BOOL IsBelowMakerProgramFolder(LPCSTR pszFolder);
