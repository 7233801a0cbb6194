// The application object: one per process. InitInstance runs the whole setup, ExitInstance does
// the end-of-run work and returns the process exit code. The first instance of a setup becomes the
// root; the instances it starts are its children.
#pragma once

#include "app/CCmdLineParser.h"
#include "app/RebootControl.h"
#include "app/RunMutexes.h"
#include "app/SetupMUP.h"
#include "app/SetupRetVal.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"
#include "framework/CWinApp.h"

class ISelfExtractArchive;

// The start-up messages, in the order they are logged.
enum : int {
    STARTUP_MSG_ROOT_MUTEX = 0,
    STARTUP_MSG_NO_RQI_MUTEX,
    STARTUP_MSG_COINST_MUTEX,
    STARTUP_MSG_MODE_CMDLINE,
    STARTUP_MSG_CONFIG_CMDLINE,
    STARTUP_MSG_LEFTOVER,
    STARTUP_MSG_CALLED_BY_IS,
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
    // A new archive object for one build or extraction; NULL when there is none.
    ISelfExtractArchive* (*pfnCreateArchive)();
};
ARCHIVE_ACCESS_TABLE& GetArchiveAccess();

class CSetupApp : public CWinApp, public CCmdLineParser, public CSetupMUP {
public:
    CSetupApp();
    virtual ~CSetupApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // One complete run for the given command line (without the program name); returns nRetVal.
    int RunSetupApp(LPCSTR pszCmdLine);
    // The mode switches (run mode, log name); cuts what it takes out of the line.
    void GetISEmulationParms(CString& csCmdLine);
    void GetSetupModeInfo(CString& csCmdLine);
    // The configuration switches; cuts what it takes out of the line.
    BOOL GetSetupConfigInfo(CString& csCmdLine);
    int SetupRetVal();
    BOOL IsUserAdmin();

    SETUP_PARMS m_SetupParms;
    CRebootControl m_Reboot;
    CString m_csStartupMessages[STARTUP_MSG_COUNT];
    // The mutex names of this application object (tests use their own).
    RUN_MUTEX_NAMES m_MutexNames;
    PFN_TRANSLATE_RETVAL m_pfnTranslateMUP;

private:
    void StartRunLog();
    void RunModes();
    void WriteExitCodeValue();
    // The progress record's end: the final position for whoever waits for it, and in the root
    // the record's removal.
    void FinishProgBar();
    // The restart the run decided on, after the run log was closed.
    void RestartAtExit(BOOL bLogWasOn);
    BOOL ContainsSwitchText(const CString& csCmdLine, LPCSTR pszText) const;

    CString m_csCmdLine;
    CString m_csProgramPath;
};
