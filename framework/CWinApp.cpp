// The application object and the run that the program's entry point starts.
#include "framework/CWinApp.h"

namespace {
// Constructing an application object stores it in this one pointer, through which AfxWinMain later
// finds it, fills in its members and runs it.
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp() : m_hInstance(NULL), m_lpCmdLine(nullptr)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // An object replaced by a later one must not clear the newer registration.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

int AfxWinMain(HINSTANCE hInstance, LPSTR lpCmdLine)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return 1;
    static char szEmpty[] = "";
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine ? lpCmdLine : szEmpty;
    pApp->InitInstance();
    return pApp->ExitInstance();
}
