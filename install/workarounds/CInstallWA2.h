// CInstallWA2: the thread that closes the "Found New Hardware" window while drivers are installed.
#pragma once

#include <windows.h>

class CInstallWA2 {
public:
    CInstallWA2() = default;

    void StartClosePNPWindowThread();
    void EndClosePNPWindowThread();

    BOOL m_bRunThread = FALSE;
    BOOL m_bThreadDone = FALSE;
    char m_szPNPWindowTitle[MAX_PATH] = {};
    BOOL m_bPNPWindowClosed = FALSE;
};
