// The application's services to the install engine, and the engine's calls of them.
#include "install/engine/InstallAppServices.h"

#include "foundation/log/LogScope.h"

namespace {

// Both entries start as NULL, and the calls below test for that. This is the single copy in the
// process, and it is read at each call, so an entry replaced later takes effect at once.
INSTALL_APP_SERVICES_TABLE g_services = {NULL, NULL};

} // namespace

INSTALL_APP_SERVICES_TABLE& GetInstallAppServices()
{
    return g_services;
}

INT_PTR ShowPlugInPrompt(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pCandidates)
{
    LOG_SCOPE("USBDetectHW::DoModal");
    INT_PTR nResult = IDCANCEL;
    // nResult already holds IDCANCEL, so a missing prompt needs no assignment here.
    if (g_services.pfnShowPlugInPrompt == NULL) {
        _log.Failure("no plug-in prompt is registered: counted as closed by the user");
    } else {
        nResult = g_services.pfnShowPlugInPrompt(pSetupParms, pCandidates);
    }
    _log.Exit("USBDetectHW::DoModal : nResult = %d", (int)nResult);
    return nResult;
}

BOOL TakeOptionalSwitch(CString& csCmdLine, LPCSTR pszSwitch, CString& csValue)
{
    if (g_services.pfnTakeOptionalSwitch == NULL) {
        // The log scope opens only on this branch, so a lookup that reaches the registered reader
        // logs nothing here.
        LOG_SCOPE("TakeOptionalSwitch : pszSwitch = %s", pszSwitch);
        _log.Failure("no command-line switch reader is registered: the switch %s is not looked for", pszSwitch);
        return FALSE;
    }
    return g_services.pfnTakeOptionalSwitch(csCmdLine, pszSwitch, csValue);
}
