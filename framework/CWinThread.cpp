// The worker thread's start and its self-deleting object.
#include "framework/CWinThread.h"

// AfxBeginThread allocates the object and starts its thread suspended; ThreadEntry then runs the
// procedure on that thread and deletes the object, whose destructor closes the handle.
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread != NULL)
        ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize)
{
    // Started suspended so that the handle is stored before the thread can delete the object.
    m_hThread = ::CreateThread(NULL, nStackSize, &CWinThread::ThreadEntry, this,
                               dwCreateFlags | CREATE_SUSPENDED, &m_nThreadID);
    return m_hThread != NULL;
}

DWORD WINAPI CWinThread::ThreadEntry(LPVOID pThis)
{
    CWinThread* pThread = static_cast<CWinThread*>(pThis);
    UINT nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    delete pThread;
    return nResult;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags)
{
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    if (!pThread->CreateThread(dwCreateFlags, nStackSize)) {
        // ThreadEntry never ran, so the object is freed here; its handle is NULL and the
        // destructor closes nothing.
        delete pThread;
        return nullptr;
    }
    ::SetThreadPriority(pThread->m_hThread, nPriority);
    // The thread is suspended whatever the caller asked, so it must be resumed here unless the
    // flags held CREATE_SUSPENDED.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(pThread->m_hThread);
    return pThread;
}
