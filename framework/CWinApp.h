// The application object of a program without a main window: the program's one CWinApp-derived
// static object registers itself, and the entry point hands the process over to AfxWinMain, which
// runs InitInstance and then ExitInstance, whose result becomes the process exit code.
#pragma once

#include "framework/CObject.h"

#include <windows.h>

class CWinApp : public CObject {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The whole run happens here; there is no message loop of the program's own, so the result
    // only decides nothing further: ExitInstance follows either way.
    virtual BOOL InitInstance();
    // The end-of-run work; its result is the process exit code.
    virtual int ExitInstance();

    HINSTANCE m_hInstance;
    // The command line without the program name, as the entry point received it.
    LPSTR m_lpCmdLine;
};

// The program's application object (the last CWinApp constructed), NULL when there is none.
CWinApp* AfxGetApp();

// Runs the application object: InitInstance, then ExitInstance; returns ExitInstance's result,
// or 1 when the program has no application object.
int AfxWinMain(HINSTANCE hInstance, LPSTR lpCmdLine);
