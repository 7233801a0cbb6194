// CYORTask: the setup files' registry writes for HKEY_CURRENT_USER, queued under HKLM for a
// scheduled task that starts the task program at every user's logon; the task program applies
// the queue to the user's own HKCU. Installs the task after a device install and removes task,
// program and queue at uninstall. The names and the record are in YORTaskCodes.h.
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

#include <windows.h>

class CYORTask {
public:
    CYORTask();
    virtual ~CYORTask();
    CYORTask(const CYORTask&) = delete;
    CYORTask& operator=(const CYORTask&) = delete;

    // Forgets the files handled in this run and removes the queue of earlier runs.
    void PreInstallTask();
    // Queues the install section's HKCU AddReg lines; each file once per run, in any letter case.
    void AddHKCURegItems(LPCSTR pszINIFilePath, LPCSTR pszInstallSection);
    // Writes the task files, creates and starts the task; only when items were queued in this run
    // and the task was not created yet.
    void InstallTask();
    // Runs the task a last time with "Uninstall" set, deletes it, its files and the record.
    void UninstallTask();
    // Removes the queue and the task's values.
    void DeleteTaskRegistry();

    DWORD GetTaskStatus() const { return m_TaskStatus; }

    // Writes the carried task definition to csPath with csProgramPath in place of the program
    // path it names, so that a Windows folder other than C:\Windows gets its own.
    static BOOL WriteDefinition(const CString& csPath, const CString& csProgramPath);

protected:
    DWORD m_TaskStatus;
    CStringList m_cslQueuedINIFiles;

private:
    // The last index in use of the queue, 0 when it is empty.
    int FindLastQueueIndex();
    // Starts schtasks.exe of the system folder and waits; TRUE when it was started, with its
    // exit code in *pdwExitCode.
    BOOL RunSchTasks(LPCSTR pszArguments, DWORD* pdwExitCode);
};

// The task's folder in the Windows folder ("C:\Windows\YORTask"); empty when it cannot be read.
CString GetYORTaskFolder();
