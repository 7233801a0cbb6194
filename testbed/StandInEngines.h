// Stand-ins for the install and uninstall engines: they record each call, return the result a test
// chose for that step, fill the device tables from rows the test gave, and can hold a step until
// the test releases it (to catch the dialog while its worker runs).
#pragma once

#include "foundation/setup/SetupEngines.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace testbed {

struct StandInRow {
    std::string desc;
    DWORD status;
};

class StandInCalls {
public:
    StandInCalls();
    ~StandInCalls();
    StandInCalls(const StandInCalls&) = delete;
    StandInCalls& operator=(const StandInCalls&) = delete;

    // The chosen result of a step (TRUE unless set), and bits it adds to nRetVal.
    void SetResult(const std::string& step, BOOL bResult, DWORD dwRetValBits = 0);
    // The step waits in its call until Release(); Entered() tells when it got there.
    void Block(const std::string& step);
    bool WaitEntered(DWORD dwMs);
    void Release();
    // The steps called so far, in order, and the thread each ran on.
    std::vector<std::string> Calls();
    DWORD ThreadOf(const std::string& step);

protected:
    BOOL Step(const std::string& step, SETUP_PARMS* pSetupParms);

    SETUP_PARMS* m_pSetupParms = nullptr;

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::map<std::string, DWORD> m_threads;
    std::map<std::string, std::pair<BOOL, DWORD>> m_results;
    std::string m_blocked;
    HANDLE m_hEntered;
    HANDLE m_hRelease;
};

class StandInInstallEngine : public IInstallEngine, public StandInCalls {
public:
    // The rows GetInstallInfo gives for each kind.
    std::map<DWORD, std::vector<StandInRow>> rows;
    BOOL bDeviceInstalled = FALSE;
    DWORD dwHWRetVal = 0;

    BOOL SetupInstallEnviroment(SETUP_PARMS* p) override { return Step("SetupInstallEnviroment", p); }
    BOOL Install(SETUP_PARMS* p) override { return Step("Install", p); }
    BOOL SelfExtractCreateMode(SETUP_PARMS* p) override { return Step("SelfExtractCreateMode", p); }
    BOOL SelfExtractExtractMode(SETUP_PARMS* p) override { return Step("SelfExtractExtractMode", p); }
    BOOL InstallExtractInstall() override { return Step("InstallExtractInstall", nullptr); }
    BOOL ReviewInstallCompletionStatus() override { return Step("ReviewInstallCompletionStatus", nullptr); }
    BOOL InstallContinued32BitOn64BitMode() override { return Step("InstallContinued32BitOn64BitMode", nullptr); }
    BOOL InstallPreInstallDrivers(SETUP_PARMS* p) override { return Step("InstallPreInstallDrivers", p); }
    BOOL InstallApp(SETUP_PARMS* p) override { return Step("InstallApp", p); }
    BOOL InstallViaOSFolderSetup(SETUP_PARMS* p) override { return Step("InstallViaOSFolderSetup", p); }
    BOOL InstallNormalPreInstall(SETUP_PARMS* p) override { return Step("InstallNormalPreInstall", p); }
    void SetupInstallForcePreInstall(SETUP_PARMS* p) override { Step("SetupInstallForcePreInstall", p); }
    BOOL InstallForcePreInstall(SETUP_PARMS* p) override { return Step("InstallForcePreInstall", p); }
    BOOL SetupInstallContinued(SETUP_PARMS* p) override { return Step("SetupInstallContinued", p); }
    BOOL InstallUninstallRebootInstall(SETUP_PARMS* p) override { return Step("InstallUninstallRebootInstall", p); }
    void DoGyorDeferInstallApp() override { Step("DoGyorDeferInstallApp", nullptr); }
    BOOL CopyToSavedInstallPath() override { return Step("CopyToSavedInstallPath", nullptr); }
    DWORD ReadRegHWRetVal() override
    {
        Step("ReadRegHWRetVal", nullptr);
        return dwHWRetVal;
    }
    BOOL BuildUninstallDeviceArgs(CString& csInstaller, CString& csArgs) override;
    void GetInstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo) override;
    BOOL GetIsDeviceInstalled() override { return bDeviceInstalled; }
    BOOL GetPluggedInDeviceDeviceID(CString& csDeviceID) override;
};

class StandInUninstallEngine : public IUninstallEngine, public StandInCalls {
public:
    std::map<DWORD, std::vector<StandInRow>> rows;
    std::string savedInstallPath;

    BOOL SetupUninstallEnviroment(SETUP_PARMS* p) override { return Step("SetupUninstallEnviroment", p); }
    BOOL Uninstall(SETUP_PARMS* p) override { return Step("Uninstall", p); }
    BOOL UninstallAltUninstallerFile(SETUP_PARMS* p) override { return Step("UninstallAltUninstallerFile", p); }
    BOOL UninstallApp(SETUP_PARMS* p) override { return Step("UninstallApp", p); }
    void GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo) override;
    BOOL GetSavedUninstallParmsFromReg(CString&, CString&) override { return FALSE; }
    BOOL GetSavedInstallPathFromReg(CString& csPath) override;
};

// Fills a device table from rows.
void FillDeviceTable(const std::vector<StandInRow>& rows, DEVICE_INSTALL_INFO* pInfo);

} // namespace testbed
