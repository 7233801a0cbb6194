// Members the install run calls that are built elsewhere: until they land, each logs a failure
// line and reports failure; nothing is done.
#include "install/engine/CInstall.h"

#include "foundation/log/LogScope.h"

namespace {

void NothingDone(LPCSTR pszMember)
{
    LOG_SCOPE("%s", pszMember);
    _log.Failure("%s is not in this build, nothing done", pszMember);
}

} // namespace

void CInstall::SetupFilesForPreInstall(LPCSTR, DEVICE_DATA_LIST*) { NothingDone("CInstall::SetupFilesForPreInstall"); }
void CInstall::ConvertTempInstallPathINIFiles() { NothingDone("CInstall::ConvertTempInstallPathINIFiles"); }
void CInstall::DoInstallAppCloseAppWindow() { NothingDone("CInstall::DoInstallAppCloseAppWindow"); }
void CInstall::ProcessMiscInstallFiles() { NothingDone("CInstall::ProcessMiscInstallFiles"); }
void CInstall::CleanUpPreviousPreInstall() { NothingDone("CInstall::CleanUpPreviousPreInstall"); }
BOOL CInstall::CheckIfUninstallerInfoSet()
{
    NothingDone("CInstall::CheckIfUninstallerInfoSet");
    return FALSE;
}
void CInstall::SetupForISUninstall() { NothingDone("CInstall::SetupForISUninstall"); }
void CInstall::SetupAlternateUninstallerFileCase4() { NothingDone("CInstall::SetupAlternateUninstallerFileCase4"); }
void CInstall::InstallZbYORExtSvc(BOOL) { NothingDone("CInstall::InstallZbYORExtSvc"); }
