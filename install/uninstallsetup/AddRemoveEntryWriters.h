// The two kinds of Add/Remove entry a device install leaves (CInstall::CheckIfUninstallerInfoSet):
// the entry the device's INF wrote, which the program completes, and the program's own entry
// beside its copy below the maker's Program Files folder.
#pragma once

#include "foundation/setup/DeviceRecords.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CString.h"

#include <windows.h>

class CLogScope;

// An INF's uninstall command, upper case, as the program runs it: the program is the text up to
// and including an ".EXE" (double quotes removed, trimmed), the first such text naming an existing
// file; the arguments are what follows it, trimmed, without one leading double quote. When none
// exists the last candidate is the program and there are no arguments.
struct INF_UNINSTALL_COMMAND {
    CString csProgram;
    CString csArgs;
};
INF_UNINSTALL_COMMAND SplitInfUninstallString(const CString& csUpperCommand);

// The entry the device's INF wrote at csEntryKey (below HKLM, in the view its installer wrote it),
// completed as the run's switches ask, and the recorded uninstaller under the parameter key.
void CompleteInfEntry(CLogScope& log, SETUP_PARMS* pSetupParms, const CString& csEntryKey,
                      const CString& csUninstallString, const CString& csDeviceIDList);

// The program's own entry for one installed device: the program copy, the entry (unless the
// InstallShield caller keeps its own) and the recorded uninstaller. csDisplayVersion is the
// entry's "%d.%d.%d.%d" version.
void WriteOwnEntry(CLogScope& log, SETUP_PARMS* pSetupParms, const _DEVICE_DATA& device,
                   const CString& csDisplayVersion, const CString& csDeviceIDList);
