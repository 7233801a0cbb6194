// The install engine's service to the setup-file engine: an INF directive is installed by a
// short-lived engine object on the run's parameters.
#include "install/engine/CInstall.h"

#include "setupfile/engine/EngineServices.h"

namespace {

class CEngineInfDirectiveInstaller : public IInfDirectiveInstaller {
public:
    BOOL InstallInfDirective(SETUP_PARMS* pSetupParms) override
    {
        CInstall install;
        install.Initialize(pSetupParms);
        return install.DoInstallInfDirectiveInstall(pSetupParms);
    }
};

CEngineInfDirectiveInstaller g_InfDirectiveInstaller;

} // namespace

void RegisterInstallEngineServices()
{
    RegisterInfDirectiveInstaller(&g_InfDirectiveInstaller);
}
