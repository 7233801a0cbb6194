// CSetupApp: what the run log of the administrators-only copy says of the run it stands in for. A
// pre-install's uninstall reads the package's INF files beside its program; typed for a program
// in a folder a user can write, it runs from the copy, whose folder holds none (the uninstall
// engine then removes nothing and names the command that takes the pre-install back).
#include "app/CSetupApp.h"

#include "app/run/EndedRunCopies.h"
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"

namespace {

// The run's pre-install bits when it is a pre-install's uninstall, else 0.
ULONGLONG PreInstallUninstallBits(const SETUP_PARMS& sp)
{
    return (sp.dwMode & UNINSTALL_MODE) ? sp.dwSetupConfig & (NORMAL_PREINSTALL_UNINSTALL | FORCE_PREINSTALL_UNINSTALL)
                                        : 0;
}

} // namespace

void CSetupApp::NoteRunFromCopy()
{
    LOG_SCOPE("CSetupApp::NoteRunFromCopy");
    const SETUP_PARMS& sp = m_SetupParms;
    // What the copy carries of the folder it came from is what that folder held when the copy was
    // made: a packed program's copy carries its own file alone.
    if (m_bPackedProgram || (sp.dwMode & UNINSTALL_MODE))
        _log.Line("started as %s, which lies in a folder a user can write: this run is the program's copy in an "
                  "administrators-only folder, and the folder it was started from is not read",
                  m_csStartedAs.GetString());
    else
        _log.Line("started as %s, which lies in a folder a user can write: this run is the program's copy in an "
                  "administrators-only folder, with a copy of the package's files as that folder held them: their "
                  "data (the INI and INF files) is taken as found there, a library among them loads only when "
                  "it carries the maker's signature, and the folder itself is not read again",
                  m_csStartedAs.GetString());
    LogCopiesOfEndedRunsRemoved(m_csEndedCopiesRemoved);
    const ULONGLONG ullPreInstall = PreInstallUninstallBits(sp);
    if (ullPreInstall == 0) {
        _log.Exit("CSetupApp::NoteRunFromCopy");
        return;
    }
    _log.Line("a pre-install's uninstall reads the package's INF files in the folder of the program its "
              "Add/Remove entry starts: the folder this run was started from is not read (a user can write "
              "to it), and the copy's folder holds none: this run finds none of the pre-install's packages "
              "unless an installed copy of the program takes the uninstall over");
    _log.Exit("CSetupApp::NoteRunFromCopy");
}

void CSetupApp::EndRunFromCopy()
{
    SETUP_PARMS& sp = m_SetupParms;
    // An installed copy of the program that the pre-install's entry names may have taken the job
    // over (an alternate uninstaller): its result is the run's.
    if (PreInstallUninstallBits(sp) == 0 || (sp.dwSetupConfig & ALT_UNINSTALLER))
        return;
    LOG_SCOPE("CSetupApp::EndRunFromCopy");
    _log.Failure("the pre-install's uninstall found none of its packages here and removed nothing: the run fails");
    sp.nRetVal |= RETVAL_FAILURE;
    _log.Exit("CSetupApp::EndRunFromCopy : nRetVal = %lu", static_cast<DWORD>(sp.nRetVal));
}
