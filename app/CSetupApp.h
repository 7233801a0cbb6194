// The application object: one per process. InitInstance runs the whole setup, ExitInstance does
// the end-of-run work and returns the process exit code. The first instance of a setup becomes the
// root; the instances it starts are its children.
#pragma once

#include "app/cmdline/CCmdLineParser.h"
#include "app/installshield/InstallShieldStruct.h"
#include "app/installshield/SetupISS.h"
#include "app/restart/RebootControl.h"
#include "app/restart/SelfDeleteCopyFile.h"
#include "app/run/RunMutexes.h"
#include "app/run/SetupRetVal.h"
#include "app/updatepackage/SetupMUP.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/process/CloseAppWindowData.h"
#include "foundation/setup/PackageVersionInfo.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CList.h"
#include "framework/CString.h"
#include "framework/CStringList.h"
#include "framework/CWinApp.h"
#include "install/engine/CInstall.h"
#include "uninstall/run/CUninstall.h"

class ISelfExtractArchive;

// The start-up messages, in the order they are logged.
enum : int {
    STARTUP_MSG_ROOT_MUTEX = 0,
    STARTUP_MSG_NO_RQI_MUTEX,
    STARTUP_MSG_COINST_MUTEX,
    STARTUP_MSG_SAVED_CMDLINE,
    STARTUP_MSG_MODE_CMDLINE,
    STARTUP_MSG_CONFIG_CMDLINE,
    STARTUP_MSG_LEFTOVER,
    STARTUP_MSG_CALLED_BY_IS,
    // The folders of the line that the folder rule refused (read before the run log starts).
    STARTUP_MSG_FOLDER_REFUSED,
    STARTUP_MSG_COUNT
};

// The banner of the normal run's entry line.
#define SETUP_APP_BANNER "GYOR Audio Build v" YOR_VERSION_TEXT
// Name under the parameter key of the exit code an InstallShield caller reads.
#define EXIT_CODE_VALUE "ExitCode"
// nISResultCode of an install or uninstall without administrator rights.
constexpr DWORD IS_RESULT_NO_ADMIN_RIGHTS = 101;
// The root removes this key of the run at its end.
#define RUN_PARMS2_REG_KEY "Software\\Tlvr_Yor_Parms2"
// Exit codes an earlier run may leave for the next one to overwrite.
constexpr DWORD EXIT_CODE_OVERWRITABLE[] = {0, 2, 0x800};

// The archive the program file carries, and the writer of a new package; the archive format
// lives in this layer, the modes that use it in the install engine.
struct ARCHIVE_ACCESS_TABLE {
    // TRUE when the program file carries an archive; its trailer distance is stored.
    BOOL (*pfnFindOwnArchive)(DWORD* pdwTrailerDistance);
    // TRUE when the program's own file is held for the run.
    BOOL (*pfnHoldOwnProgram)();
    // A new archive object for one build or extraction; NULL when there is none.
    ISelfExtractArchive* (*pfnCreateArchive)();
};
ARCHIVE_ACCESS_TABLE& GetArchiveAccess();

// ---- The rights check of an install or uninstall run ----
// TRUE when the process token is a member of the local Administrators group.
BOOL IsProcessUserAdmin();
// The message box that tells the user the rights are missing (no owner, OK, exclamation icon).
int ShowRightsMessageBox(LPCSTR pszText, LPCSTR pszCaption);

class CSetupApp : public CWinApp, public CCmdLineParser, public CSetupMUP, public CSetupISS {
public:
    CSetupApp();
    virtual ~CSetupApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // One complete run for the given command line (without the program name); returns nRetVal.
    int RunSetupApp(LPCSTR pszCmdLine);
    // The normal form of a command line: trimmed, upper-cased outside double quotes.
    void NormalizeCommandLine(CString& csCmdLine);
    // The setup INI files' configuration, parent folders first, then the program's own folder:
    // [FLAGS] at start-up; the [YORSetupCfg] switches appended to the line; [FileCfg]; [Service].
    void ReadINIFlags();
    void ReadSetupCfgFromINI(CString& csCmdLine);
    void ReadFileCfgFromINIs();
    void ReadServiceCfgFromINIs();
    // The OS-specific install folder's "-PRE" appended to the line; TRUE when one was.
    BOOL GetOSFolderINICommandLine(CString& csCmdLine);
    // The "PPATH" folders of the line (cut out of it) become the parent folder list, in line order.
    void TakeParentFolders(CString& csCmdLine);
    // The mode switches (run mode, log name); cuts what it takes out of the line.
    void GetISEmulationParms(CString& csCmdLine);
    void GetSetupModeInfo(CString& csCmdLine);
    // The configuration switches; cuts what it takes out of the line. FALSE when leftover text is
    // an error (the root of a verify-only update-package run).
    BOOL GetSetupConfigInfo(CString& csCmdLine);
    // Whether a copy of the installed setup folder exists to reinstall from.
    BOOL TestIfReInstallEnabled();
    // The folder of the InstallShield setup program that started the run.
    void DetermineISSrcDirPath();
    int SetupRetVal();
    BOOL IsUserAdmin();

    // ---- InstallShield emulation: the check modes, the silent result file, the refresh ----
    // The result file of a silent install ("L1", "L").
    void WriteISSetupLogResult();
    // The Add/Remove Programs refresh once the InstallShield engine has ended.
    void DoISRefreshARWindows();
    // A package version of the setup INI files (nPackageID -1: the installed one); FALSE when
    // none is known.
    BOOL ISGetPackageVersionInfo(int nPackageID, _IS_PACKAGE_VERSION_INFO* pISPackageVersionInfo);
    // The device check and the version check: each answers in "CmdResult".
    void ISVerifyIfHWPluggedIn();
    void ISVerifyVersion();
    // ---- end of InstallShield emulation ----

    INSTALLSHIELD_STRUCT m_sInstallShieldStruct;
    SETUP_PARMS m_SetupParms;
    // The install engine for the whole process, bound to m_SetupParms when the object is built.
    CInstall m_Install;
    CUninstall m_Uninstall;
    CRebootControl m_Reboot;
    CString m_csStartupMessages[STARTUP_MSG_COUNT];
    // The mutex names of this application object (tests use their own).
    RUN_MUTEX_NAMES m_MutexNames;
    PFN_TRANSLATE_RETVAL m_pfnTranslateMUP;
    // "K": comma-separated program names to stop before the work.
    CString m_csProcessList;
    // "SM", "SWTM", "SRM": application windows to close before the work.
    CList<_CLOSE_APP_WINDOW_DATA> m_lstCloseAppWindows;
    // How the configuration switches asked for the run log to be set up (StartRunLog does it).
    enum RUN_LOG_START { RUN_LOG_NONE, RUN_LOG_FROM_L2, RUN_LOG_FROM_COINST_FILE };
    RUN_LOG_START m_eRunLogStart;
    // A forced pre-install stage asked to show its interface: the run is not silent.
    BOOL m_bPreInstallShowsInterface;
    // The "Global\YOR_DQVAUDIOSVC" marker, kept open for the rest of the process.
    CKernelHandle m_hDQVAudioSvcMutex;
    // The program file's full path (tests give another one to reach the self-deleting copy).
    CString m_csProgramPath;
    // The program file carries a package (set at start-up): the folder it was started from is only
    // where it lies - a download folder, say - and none of that folder's files take part in the run.
    BOOL m_bPackedProgram;
    // A package whose own file cannot be held (or is not the file that runs), or a program whose
    // file's end cannot be read whole (it may be a package): the run fails.
    BOOL m_bPackageUnheld;
    // The program lies outside an administrators-only tree (set at start-up): the folder it was
    // started from may be anyone's (a download folder), and the run takes nothing from it but the
    // program's own archive.
    BOOL m_bOpenFolder;
    // Such a run, unless it is a packed program's extraction of its package or an unpacked
    // package's install, runs from a copy of the program in a fresh administrators-only folder
    // (set at start-up from the mode the typed line asks for): this process reads nothing there.
    BOOL m_bRunsFromCopy;
    // That copy could not be made or started: the run fails.
    BOOL m_bCopyFailed;
    // What the copy left out of the package's folder (links, files of more than one name).
    CString m_csCopyLeftOut;
    // That copy ran: its exit code is this process's, and nothing else is done here.
    BOOL m_bRanFromCopy;
    DWORD m_dwCopyExitCode;
    // This run is that copy: the program path it was started as (set at start-up); else empty.
    CString m_csStartedAs;
    // In that copy: the folders of ended runs' copies that its launcher removed, for the run log.
    CString m_csEndedCopiesRemoved;
    // The files of the folder the program was started from take part in the run: it is the
    // package's own folder, and no run that needs none of them reads anyone's folder.
    BOOL ReadsLaunchFolder() const { return !m_bPackedProgram && !m_bRunsFromCopy; }
    // "-IPATH", "-PPATH", "-32TO64": the folders a run installs or reads its package from. In a
    // program that lies in an administrators-only tree (the extracted package's installer, the copy
    // of an unpacked package, an installed program) or a packed one, TRUE, with a log line, for a
    // folder outside such
    // a tree: what only administrators can change would otherwise take files anyone can. A relative
    // folder counts as below the package the run reads (szSetupSrcDir); csResolved is the folder
    // as the check took it.
    BOOL IsFolderRefusedForRun(LPCSTR pszSwitch, const CString& csFolder, CString& csResolved);
    // The rule holds for this program: it lies in an administrators-only tree, or it carries its
    // package (whose own folder is its extraction, an administrators-only one).
    BOOL TakesOnlyAdminOnlyFolders() const;
    // TRUE when a run of the mode may go on in the program's own process although the program
    // lies outside an administrators-only tree: a packed program that extracts its package (it
    // reads nothing but its archive), an unpacked package's runs but its uninstall.
    BOOL RunsInPlaceFromOpenFolder(DWORD dwMode) const;
    // Start-up: decides m_bOpenFolder and m_bRunsFromCopy and, for a run from the copy, runs it.
    void RunFromOpenFolder();
    // Start-up: decides m_bPackedProgram and m_bPackageUnheld from the program's own file.
    void FindOwnPackage();
    // The run mode the line asks for, read with the mode parse's own table and parser but
    // changing nothing: the mode row, or an install (with "-COMPRESS"), the self-extract bit of a
    // run that takes the package's files from the program's archive, and the callers' checks.
    DWORD ReadRunMode(const CString& csCmdLine) const;
    // The copy's run log says which folder was not read and, for a pre-install's uninstall,
    // which command takes the pre-install back instead.
    void NoteRunFromCopy();
    // Such a pre-install's uninstall that no installed copy took over removed none of its
    // packages: the run fails.
    void EndRunFromCopy();

    // ---- One-shot modes, pre-run steps, start-up helpers and the self-deleting copy ----
    // A patch library of the unpacked package took the run over (its result is in nRetVal).
    BOOL RunPatchCode(LPCSTR pszCmdLine);
    // Marks the program file as handled for the Program Compatibility Assistant.
    void SetPersistedAppCompatFlag();
    // Removes the download mark of the unpacked package's executables (links are not followed).
    void DoBlockedFilesWorkAround();
    // TRUE when this is the only running instance of the program.
    BOOL IsLastYORRunning();
    // "-BP": the co-installer bypass value; always TRUE.
    BOOL SetRQIBypass(LPCSTR pszCmdLine);
    // "-MSI_CLEANUP": hands the clean-up to a second instance that outlives the MSI uninstall.
    void RunMSICleanup(const CString& csCmdLine);
    // "-FROM_SETUP_MSICLEANUP": waits for the MSI uninstall, then removes what it leaves.
    void DoMSICleanup(const CString& csCmdLine);
    int CountMsiexecProcesses();
    // "-FROM_IS_UNINSTALL" / "-FROM_MSI_UNINSTALL": the recorded uninstaller's start result, or 1.
    DWORD DoISUninstall(const CString& csCmdLine);
    DWORD RunStoredUninstaller();
    // "-DO_RUN_ONCE": the programs recorded to run once at the next start.
    void DoRunOnce();
    // "-DEFERRQIINIFILES": the application starts the setup-file engine deferred.
    void DeferRQIINIFiles();
    // The "K" list's processes stopped, the close list's windows closed.
    void StopAnyRequestedProcess();
    void CloseAnyRequestedAppWindows();
    // The setup itself, once the run may go ahead: the splash screen over the progress dialog, the
    // progress dialog alone, or the silent run.
    void RunModes();
    // A refused folder switch ends the run before anything is installed: a failure, its line in
    // the run log and, in a run with a window, the same text in a message box.
    void EndRunOfRefusedFolder();
    // The warning box of the rights check with the text given (the same seam).
    void ShowRunWarning(LPCSTR pszText);
    // The rights check and its message box; tests put their own in place.
    BOOL (*m_pfnIsProcessUserAdmin)();
    int (*m_pfnRightsMessageBox)(LPCSTR pszText, LPCSTR pszCaption);
    // The copy made at the start of an uninstall, started at its end.
    CSelfDeleteCopyFile m_SelfDeleteCopy;
    // The program's folder is the install folder recorded for the uninstaller: the copy may
    // delete it.
    BOOL m_bSelfDeleteRecordedFolder;

private:
    void StartRunLog();
    void WriteExitCodeValue();
    // The progress record's end: the final position for whoever waits for it, and in the root
    // the record's removal.
    void FinishProgBar();
    // The restart the run decided on, after the run log was closed.
    void RestartAtExit(BOOL bLogWasOn);
    BOOL ContainsSwitchText(const CString& csCmdLine, LPCSTR pszText) const;
    // The folders whose INI files configure the run: the "PPATH" parents, then the own folder.
    void GetINIFolders(CStringList& folders) const;
    // TRUE when the line asks for an uninstall by one of the uninstall switches.
    BOOL IsUninstallCmdLine(const CString& csCmdLine) const;

    // ---- One-shot modes, single-job runs and the end-of-run steps ----
    // TRUE when a one-shot switch ended the run (its result is in nRetVal).
    BOOL RunOneShotModes(const CString& csWork);
    // TRUE when a single-job run took the place of the normal run.
    BOOL RunSingleJobModes();
    // The administrator-rights check of an install or uninstall run; FALSE when it failed.
    BOOL CheckRunRights();
    void StopHelperServicesAtExit();
    void CloseARPWindowAtExit();
    void RootCleanUpAtExit();
    void AppSyncAtExit();
    void RefreshShellAtExit();

    CString m_csCmdLine;
};
