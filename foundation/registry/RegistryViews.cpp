// The registry views of the values the program's instances share (the program's own view, which
// the helper programs ask for, lies in ProgramOwnView.cpp).
#include "foundation/registry/RegistryViews.h"

#include "foundation/registry/RegistryView.h"
#include "foundation/system/ProcessBitness.h"

REGSAM GetRunningProgramView()
{
    // The platform query, not the build: a copy that takes itself for the 32-bit program on 64-bit
    // Windows reaches what that program reaches.
    return ViewOnThisWindows(Is32BitProcessOn64BitWindows() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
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
    return GetSystemKeyView();
}

REGSAM GetParmsLauncherView()
{
    return GetProgramOwnView();
}

REGSAM GetProgramFilesDirView()
{
    return GetRunningProgramView();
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
    // The system's INF installer runs in this process and writes where a process of its real
    // bitness writes, whatever the platform query says: the x86_64 build's lines (also those of a
    // copy that takes itself for 32-bit) land in the 64-bit view, the 32-bit program's in the
    // 32-bit view.
    return ViewOnThisWindows(sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
}

REGSAM GetHandOverLinesView()
{
    // The installer that takes an install over on 64-bit Windows is the x86_64 build: its INF
    // installer writes the 64-bit view. 32-bit Windows hands nothing over and has one view.
    return GetSystemKeyView();
}

std::vector<REGSAM> GetSetupFileLinesViews()
{
    std::vector<REGSAM> views{GetSetupFileLinesView()};
    if (GetHandOverLinesView() != views[0])
        views.push_back(GetHandOverLinesView());
    return views;
}

REGSAM GetInstallInfRecordView()
{
    return GetProgramOwnView();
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
