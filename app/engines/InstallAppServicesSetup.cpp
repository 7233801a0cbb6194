// The application's entries of the install engine's services table.
#include "app/engines/InstallAppServicesSetup.h"

#include "app/cmdline/CCmdLineParser.h"
#include "app/dialogs/PlugInPrompt.h"
#include "device/devnode/CDevNode.h"
#include "install/engine/InstallAppServices.h"

namespace {

// The prompt's look-up of a candidate: a present device with that bus type and device ID.
BOOL IsCandidatePresent(const CString& csBusTypeAndDeviceID)
{
    CDevNode node;
    return node.FindDevice(csBusTypeAndDeviceID, TRUE, TRUE, NULL);
}

INT_PTR ShowPlugInPromptDialog(SETUP_PARMS* pSetupParms, DEVICE_DATA_LIST* pCandidates)
{
    CStringList cslCandidates;
    for (POSITION pos = pCandidates->GetHeadPosition(); pos != NULL;) {
        cslCandidates.AddTail(pCandidates->GetNext(pos).csBusTypeAndDeviceID);
    }
    USBDetectHW prompt(pSetupParms, &cslCandidates, IsCandidatePresent, NULL);
    return prompt.DoModal();
}

BOOL TakeOptionalSwitchValue(CString& csCmdLine, LPCSTR pszSwitch, CString& csValue)
{
    CCmdLineParser parser;
    return parser.GetSwitchValue(csCmdLine, pszSwitch, SWITCH_VALUE_OPTIONAL, csValue, FALSE);
}

} // namespace

void InstallInstallAppServices()
{
    GetInstallAppServices().pfnShowPlugInPrompt = ShowPlugInPromptDialog;
    GetInstallAppServices().pfnTakeOptionalSwitch = TakeOptionalSwitchValue;
}
