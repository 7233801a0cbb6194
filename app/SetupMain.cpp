// The program's run. For now it only sets up the run log beside the program and records the run;
// the application object takes this over.
#include "app/SetupMain.h"

#include "app/LaunchServicesSetup.h"

#include "foundation/LogScope.h"
#include "foundation/Logger.h"

namespace {

// "YOR_INSTALL." + the program's file name without its dots + ".LOG", beside the program.
CString DefaultLogPath()
{
    char szModule[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szModule, MAX_PATH);
    CString csPath(szModule);
    int nSlash = csPath.ReverseFind('\\');
    CString csFolder = csPath.Left(nSlash + 1);
    CString csName = csPath.Mid(nSlash + 1);
    csName.Remove('.');
    return csFolder + "YOR_INSTALL." + csName + ".LOG";
}

} // namespace

int SetupMain(HINSTANCE hInstance, LPCSTR pszCmdLine)
{
    InstallLaunchServices();
    Logger* pLog = GetLogger();
    pLog->SetLogPath(DefaultLogPath());
    pLog->CreateLogFile();
    EnableLogging();
    int nExitCode = 0;
    {
        LOG_SCOPE("SetupMain : pszCmdLine = %s", pszCmdLine ? pszCmdLine : "");
        _log.Exit("SetupMain : nExitCode = %d", nExitCode);
    }
    pLog->Flush(TRUE);
    DisableLogging();
    return nExitCode;
}
