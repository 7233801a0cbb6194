// The worker half of the progress dialog: the hand-over block that the dialog shares with its
// worker thread, the start of each step's worker, and the message boxes and agreement that the
// steps show. The worker touches nothing of the dialog but this block.
#pragma once

#include "foundation/setup/SetupEngines.h"
#include "foundation/setup/SetupParms.h"

#include <windows.h>

// m_dwState: the step the worker runs, or the page shown.
enum : DWORD {
    STATE_NONE = 0,
    STATE_COMPRESS = 1,
    STATE_EXTRACT = 2,
    STATE_INITIALIZING = 3,
    STATE_AWAIT_CHOICE = 4,
    STATE_REMOVE = 5,
    STATE_INSTALL_UPGRADE_REINSTALL = 6,
    STATE_COMPLETION = 7,
};

// m_dwThreadStatus.
enum : DWORD {
    THREAD_STATUS_RUNNING = 1,
    THREAD_STATUS_FINISHED = 2,
    THREAD_STATUS_IDLE = 4,
};

// The progress dialog's timer and its period.
constexpr UINT_PTR STATUS_DLG_TIMER = 10;
constexpr UINT STATUS_DLG_TIMER_MS = 400;

class CStatusDlg0 {
public:
    explicit CStatusDlg0(SETUP_PARMS* pSetupParms);
    virtual ~CStatusDlg0() = default;
    CStatusDlg0(const CStatusDlg0&) = delete;
    CStatusDlg0& operator=(const CStatusDlg0&) = delete;

    // Each sets the step and the running status, then starts the worker; FALSE when the thread
    // could not be started (the step then counts as finished and failed).
    BOOL SetupForCompress();
    BOOL SetupForExtract();
    BOOL SetupForInitialize();
    BOOL SetupForInstallUninstallOrRemoveAndUpgrade();

    // TRUE when the run may go on: no agreement is asked for, or the user accepted it.
    BOOL DisplayEULADialog();
    void DisplayFailureNoHWFoundMessageBox();
    void DisplayAppErrorMessageBox();
    void DisplayFailureVerifyDotNetMessageBox();

    SETUP_PARMS* m_pSetupParms;
    IInstallEngine* m_pInstall;
    IUninstallEngine* m_pUninstall;
    volatile BOOL m_bStepResult = FALSE;
    volatile DWORD m_dwState = STATE_NONE;
    volatile DWORD m_dwThreadStatus = THREAD_STATUS_IDLE;
    DWORD m_dwTempState = STATE_NONE;

protected:
    // The agreement dialog's answer (a seam for the dialog itself; IDOK accepts).
    virtual INT_PTR ShowEULADialog();
    // Message boxes are shown only in runs with a person in front of them.
    BOOL MessageBoxesAllowed() const;
    void ShowErrorBox(const std::wstring& text);

private:
    BOOL StartWorker(DWORD dwState);
};

// The worker procedure: runs the step m_dwState of the block and sets m_dwThreadStatus to 2 as
// its last write; returns 1.
UINT __cdecl CStatusDlgThread0(LPVOID pParam);

// A step that failed without saying how fails the run: a zero result becomes the failure bit.
void FailWhenNoBitSet(SETUP_PARMS* sp);
