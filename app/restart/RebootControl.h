// Whether Windows restarts after a run and which instance does it: the root (or the self-deleting
// copy) restarts or asks; every other instance hands its need over through the "REBOOT" value,
// which the root collects at its end. A setup that must go on after the restart leaves a RunOnce
// entry that starts the program again with the same command line.
#pragma once

#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

// The hand-over value under HKLM: it lives in the outside "ABORT" request's key
// (ABORT_REQUEST_KEY), in the 32-bit program's own registry view.
#define REBOOT_HANDOVER_VALUE "REBOOT"
// The InstallShield caller's value under the parameter key.
#define IS_REBOOT_VALUE "Reboot"
// The one character stored in either value.
#define REBOOT_VALUE_TEXT "1"
// The continuation after a restart, under REGKEY_RUNONCE_KEY.
#define RUNONCE_CONTINUE_VALUE "YORContinue"
// Longest RunOnce command Windows accepts, in characters.
constexpr int RUNONCE_COMMAND_MAX = 259;
// The root's wait for the other instances: steps and limit.
constexpr DWORD LAST_INSTANCE_WAIT_STEP_MS = 500;
constexpr DWORD LAST_INSTANCE_WAIT_LIMIT_MS = 3000;
// The hand-over value is read into a buffer of this size.
constexpr DWORD REBOOT_VALUE_BUFFER_SIZE = 260;
// The forced restart.
constexpr UINT REBOOT_EXIT_FLAGS = EWX_REBOOT | EWX_FORCE;
constexpr DWORD REBOOT_REASON = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_OPERATINGSYSTEM |
                                SHTDN_REASON_MINOR_UPGRADE;


class CRebootControl {
public:
    explicit CRebootControl(SETUP_PARMS* pSetupParms);

    // Where the hand-over value and the RunOnce entry live (tests use keys of their own).
    void SetHandOverKey(LPCSTR pszKey) { m_csHandOverKey = pszKey; }
    void SetRunOnceKey(LPCSTR pszKey) { m_csRunOnceKey = pszKey; }
    // How the instance learns that it is the last one of the program still running.
    void SetIsLastInstance(BOOL (*pfn)()) { m_pfnIsLastInstance = pfn; }
    // The program file named in the RunOnce entry.
    void SetProgramPath(LPCSTR pszPath) { m_csProgramPath = pszPath; }

    void WaitForLastYORInstance();
    void SetupForReboot();
    void SetRunOnceContinue();
    BOOL RebootSystem();
    BOOL IsLastYORRunning();

    BOOL m_bRebootNeeded;   // show the system's restart question at exit
    BOOL m_bForceReboot;    // restart at exit without asking

private:
    BOOL IsRoot() const { return m_pSetupParms->hRootMutex != NULL; }
    void CollectHandedOverReboot();
    void DecideWhoRestarts();

    SETUP_PARMS* m_pSetupParms;
    CString m_csHandOverKey;
    CString m_csRunOnceKey;
    CString m_csProgramPath;
    BOOL (*m_pfnIsLastInstance)();
};

// TRUE when exactly one of this program's executables runs (this one).
BOOL IsOnlyInstanceOfProgram();
