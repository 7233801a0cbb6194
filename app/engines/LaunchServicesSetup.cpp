// The application's entries of the launcher's services table.
#include "app/engines/LaunchServicesSetup.h"

#include "app/cmdline/CCmdLineParser.h"
#include "foundation/helpersvc/HelperServiceClient.h"
#include "foundation/launch/LaunchServices.h"

namespace {

// The launcher's switch reader: the first occurrence with a value, cut out of the text.
BOOL TakeSwitchValue(CString& csText, LPCSTR pszSwitch, CString& csValue)
{
    CCmdLineParser parser;
    return parser.GetSwitchValue(csText, pszSwitch, SWITCH_VALUE_REQUIRED, csValue, FALSE);
}

} // namespace

void InstallLaunchServices()
{
    GetLaunchServices().pfnTakeSwitchValue = TakeSwitchValue;
    GetLaunchServices().pfnRunAsLoggedOnUser = RunAsLoggedOnUserThroughHelperService;
}
