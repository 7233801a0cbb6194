// The rules a run from the administrators-only copy keeps: the launcher that waits for it is no
// other run, and the folder it copied from a place others can change vouches for no code.
#include "app/run/CopyRunRules.h"

#include "foundation/files/PackageLibraryGate.h"
#include "foundation/log/LogScope.h"
#include "foundation/process/RunLauncher.h"
#include "framework/CString.h"

void TakeCopyRunRules(LPCSTR pszProgramPath, BOOL bPackedProgram)
{
    LOG_SCOPE("TakeCopyRunRules : %s, bPackedProgram = %d", pszProgramPath != NULL ? pszProgramPath : "", bPackedProgram);
    // Only the launcher starts a copy where copies are made, and it waits for it: the parent is
    // the launcher, and it stays as long as the copy runs.
    SetRunLauncherProcess(GetParentProcessId());
    if (bPackedProgram || pszProgramPath == NULL) {
        _log.Exit("TakeCopyRunRules");
        return;
    }
    // The copy's folder holds whatever the folder it came from held: the package's data (its INI
    // and INF files) is taken as found, its code only when the maker signed it.
    const CString csProgram(pszProgramPath);
    RequireMakerSignatureBelow(csProgram.Left(csProgram.ReverseFind('\\') + 1));
    _log.Exit("TakeCopyRunRules");
}
