// The registry views of the values the program's instances share.
#include "foundation/registry/RegistryViews.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/setup/ProgBarData.h"
#include "foundation/system/OSVersion.h"

REGSAM GetProgramOwnView()
{
    // Named explicitly, so that the 32-bit program and its 64-bit child (and both builds) reach one
    // key; 32-bit Windows has one view, and not every version there takes the flag.
    return IsOS64Bit() ? KEY_WOW64_32KEY : 0;
}

REGSAM GetParmsResultView()
{
    return GetSystemKeyView();
}

REGSAM GetParmsCmdLineView()
{
    return GetProgramOwnView();
}

REGSAM GetRebootHandOverView()
{
    return GetProgramOwnView();
}

REGSAM GetProgBarView()
{
    return GetProgBarRecordView();
}

REGSAM GetParmsLauncherView()
{
    return GetProgramOwnView();
}

REGSAM GetProgramFilesDirView()
{
    return 0;
}

REGSAM GetParmsHandOverView()
{
    return GetSystemKeyView();
}

REGSAM GetSystemSettingsView()
{
    return GetSystemKeyView();
}

REGSAM GetCrashCleanUpRunView()
{
    return GetProgramOwnView();
}

REGSAM GetSetupFileLinesView()
{
    // The installer runs in this process: the x86_64 build's lines land in the 64-bit view, the
    // 32-bit program's in its only default view (the 32-bit one on 64-bit Windows).
    return sizeof(void*) == 8 ? KEY_WOW64_64KEY : 0;
}

// ---- The recorded uninstaller ----
REGSAM GetStoredUninstallerView()
{
    // The outside uninstalls and the self-deleting copy read the values where the install engine
    // writes them.
    return GetSavedInstallRecordView();
}

// ---- The install's records for a later uninstall ----
REGSAM GetAddRemoveEntriesView()
{
    return GetProgramOwnView();
}

// ---- The saved install record ----
REGSAM GetSavedInstallRecordView()
{
    return GetProgramOwnView();
}

REGSAM GetRegOpsPathsRecordView()
{
    return GetProgramOwnView();
}

// ---- The save run's folder ----
REGSAM GetSavedFilesRecordView()
{
    return GetSystemKeyView();
}
