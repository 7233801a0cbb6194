// The registry views of the run's own keys.
#include "app/RegistryViews.h"

#include "device/AbortRequest.h"
#include "foundation/setup/ProgBarData.h"
#include "foundation/system/OSVersion.h"
#include "foundation/registry/RegistryView.h"

REGSAM GetParmsResultView()
{
    return GetSystemKeyView();
}

REGSAM GetParmsCmdLineView()
{
    // Zero adds no KEY_WOW64 flag, so a 32-bit process on 64-bit Windows is redirected to
    // Wow6432Node under HKLM\Software.
    return 0;
}

REGSAM GetRebootHandOverView()
{
    // Uses the abort request's own constant, so changing that view moves the restart hand-over
    // with it.
    return ABORT_REQUEST_VIEW;
}

REGSAM GetProgBarView()
{
    return GetProgBarRecordView();
}

REGSAM GetParmsLauncherView()
{
    return 0;
}

REGSAM GetProgramFilesDirView()
{
    return 0;
}

// ---- The recorded uninstaller ----
REGSAM GetStoredUninstallerView()
{
    return 0;
}
