// Worker threads: AfxBeginThread starts the procedure on a new thread and returns its thread
// object, which deletes itself (and closes its handle) when the procedure returns.
#pragma once

#include "framework/CObject.h"

#include <windows.h>

typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID pParam);

class CWinThread : public CObject {
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread; FALSE when it could not be created (the object then stays the caller's).
    BOOL CreateThread(DWORD dwCreateFlags, UINT nStackSize);

    HANDLE m_hThread = NULL;
    DWORD m_nThreadID = 0;

private:
    static DWORD WINAPI ThreadEntry(LPVOID pThis);

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
};

// The started thread's object, or nullptr when the thread could not be created. The object is
// gone once the procedure has returned: keep it only while the thread is known to run.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0);
