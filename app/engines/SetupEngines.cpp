// The registered engines, and the stand-ins the run reaches while none is registered (before the
// application object registers its own, after it is gone): every step logs a failure, sets the
// failure bit and reports FALSE, so no run reports a success it did not have.
#include "app/engines/SetupEngines.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"

#include <cstring>

namespace {

#define INSTALL_ENGINE_MISSING "no install engine is registered, nothing done"
#define UNINSTALL_ENGINE_MISSING "no uninstall engine is registered, nothing done"

class CMissingInstallEngine : public IInstallEngine {
public:
    // The null step name marks the setup step: Fail then logs the plain class text instead of a
    // method name.
    BOOL SetupInstallEnviroment(SETUP_PARMS* p) override { return Fail(p, nullptr); }
    BOOL Install(SETUP_PARMS* p) override { return Fail(p, "Install"); }
    BOOL SelfExtractCreateMode(SETUP_PARMS* p) override { return Fail(p, "SelfExtractCreateMode"); }
    BOOL SelfExtractExtractMode(SETUP_PARMS* p) override { return Fail(p, "SelfExtractExtractMode"); }
    // This step and the next two get no parameters, so they report into the record that an earlier
    // step brought.
    BOOL InstallExtractInstall() override { return Fail(m_pSetupParms, "InstallExtractInstall"); }
    BOOL ReviewInstallCompletionStatus() override { return Fail(m_pSetupParms, "ReviewInstallCompletionStatus"); }
    BOOL InstallContinued32BitOn64BitMode() override { return Fail(m_pSetupParms, "InstallContinued32BitOn64BitMode"); }
    BOOL InstallPreInstallDrivers(SETUP_PARMS* p) override { return Fail(p, "InstallPreInstallDrivers"); }
    BOOL InstallApp(SETUP_PARMS* p) override { return Fail(p, "InstallApp"); }
    BOOL InstallViaOSFolderSetup(SETUP_PARMS* p) override { return Fail(p, "InstallViaOSFolderSetup"); }
    BOOL InstallNormalPreInstall(SETUP_PARMS* p) override { return Fail(p, "InstallNormalPreInstall"); }
    // The caller gets no result here, so the failure shows only in the log and in nRetVal.
    void SetupInstallForcePreInstall(SETUP_PARMS* p) override { Fail(p, "SetupInstallForcePreInstall"); }
    BOOL InstallForcePreInstall(SETUP_PARMS* p) override { return Fail(p, "InstallForcePreInstall"); }
    BOOL SetupInstallContinued(SETUP_PARMS* p) override { return Fail(p, "SetupInstallContinued"); }
    BOOL InstallUninstallRebootInstall(SETUP_PARMS* p) override { return Fail(p, "InstallUninstallRebootInstall"); }
    // From here on the members are follow-up actions and queries, not steps of a run. They give an
    // empty answer and neither log nor touch nRetVal.
    void DoGyorDeferInstallApp() override {}
    BOOL CopyToSavedInstallPath() override { return FALSE; }
    DWORD ReadRegHWRetVal() override { return 0; }
    BOOL BuildUninstallDeviceArgs(CString&, CString&) override { return FALSE; }
    // The record is zeroed so that the caller does not read uninitialised fields; pInfo must not
    // be null.
    void GetInstallInfo(DWORD, DEVICE_INSTALL_INFO* pInfo) override { std::memset(pInfo, 0, sizeof(*pInfo)); }
    BOOL GetIsDeviceInstalled() override { return FALSE; }
    BOOL GetPluggedInDeviceDeviceID(CString&) override { return FALSE; }

private:
    BOOL Fail(SETUP_PARMS* p, const char* pszStep)
    {
        // Remembered for the steps without a parameter. A null p leaves the earlier record in
        // place.
        if (p != nullptr)
            m_pSetupParms = p;
        LOG_SCOPE("CInstall : %s", pszStep != nullptr ? pszStep : "SetupInstallEnviroment");
        if (pszStep == nullptr)
            _log.Failure("CInstall : " INSTALL_ENGINE_MISSING);
        else
            _log.Failure("CInstall::%s : " INSTALL_ENGINE_MISSING, pszStep);
        // Still null when no step with parameters came first; the failure is then only logged. The
        // bit is or-ed in, so bits already set are kept.
        if (m_pSetupParms != nullptr)
            m_pSetupParms->nRetVal |= RETVAL_FAILURE;
        return FALSE;
    }

    // The last parameters seen, not owned. The record has to outlive later calls of the steps
    // without a parameter.
    SETUP_PARMS* m_pSetupParms = nullptr;
};

class CMissingUninstallEngine : public IUninstallEngine {
public:
    BOOL SetupUninstallEnviroment(SETUP_PARMS* p) override { return Fail(p, nullptr); }
    BOOL Uninstall(SETUP_PARMS* p) override { return Fail(p, "Uninstall"); }
    BOOL UninstallAltUninstallerFile(SETUP_PARMS* p) override { return Fail(p, "UninstallAltUninstallerFile"); }
    BOOL UninstallApp(SETUP_PARMS* p) override { return Fail(p, "UninstallApp"); }
    void GetUninstallInfo(DWORD, DEVICE_INSTALL_INFO* pInfo) override { std::memset(pInfo, 0, sizeof(*pInfo)); }
    BOOL GetSavedUninstallParmsFromReg(CString&, CString&) override { return FALSE; }
    BOOL GetSavedInstallPathFromReg(CString&) override { return FALSE; }

private:
    BOOL Fail(SETUP_PARMS* p, const char* pszStep)
    {
        LOG_SCOPE("CUninstall : %s", pszStep != nullptr ? pszStep : "SetupUninstallEnviroment");
        if (pszStep == nullptr)
            _log.Failure("CUninstall : " UNINSTALL_ENGINE_MISSING);
        else
            _log.Failure("CUninstall::%s : " UNINSTALL_ENGINE_MISSING, pszStep);
        // There is no null test, so the steps must be called with a valid record.
        p->nRetVal |= RETVAL_FAILURE;
        return FALSE;
    }
};

CMissingInstallEngine g_MissingInstallEngine;
CMissingUninstallEngine g_MissingUninstallEngine;
// Plain addresses of objects in this file, so both pointers are already set before code elsewhere
// can ask for an engine.
IInstallEngine* g_pInstallEngine = &g_MissingInstallEngine;
IUninstallEngine* g_pUninstallEngine = &g_MissingUninstallEngine;

} // namespace

IInstallEngine* GetInstallEngine()
{
    return g_pInstallEngine;
}

IUninstallEngine* GetUninstallEngine()
{
    return g_pUninstallEngine;
}

void SetInstallEngine(IInstallEngine* pEngine)
{
    g_pInstallEngine = pEngine != nullptr ? pEngine : &g_MissingInstallEngine;
}

void SetUninstallEngine(IUninstallEngine* pEngine)
{
    g_pUninstallEngine = pEngine != nullptr ? pEngine : &g_MissingUninstallEngine;
}
