// Stand-ins for members that other work builds: each logs that nothing was done and answers the
// failure value until the real member takes its place.
#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"
#include "install/CPrepareInstall.h"
#include "setupfile/CCabFile.h"
#include "setupfile/CINIFile.h"

// Answers FALSE without touching the CString reference, so a caller's string keeps what it held.
BOOL CCabFile::IsCabinetFileInstall(LPCSTR pszFolder, CString&)
{
    // A null folder is logged as an empty string, because a null pointer is not a valid argument
    // for %s.
    LOG_SCOPE("CCabFile::IsCabinetFileInstall : pszFolder = %s", pszFolder != NULL ? pszFolder : "");
    _log.Failure("CCabFile::IsCabinetFileInstall : the cabinet-only install is not in this build, nothing done");
    return FALSE;
}

// The list is left as the caller passed it; 0 is the whole answer.
DWORD KINIFile::GetInstallAppCopyDepthInfo(LPCSTR pszLocalPath, CList<INSTALL_APP_FOLDER_INFO>*)
{
    LOG_SCOPE("KINIFile::GetInstallAppCopyDepthInfo : pszLocalPath = %s", pszLocalPath);
    _log.Failure("KINIFile::GetInstallAppCopyDepthInfo : the InstallApp folder depths are not in this build, nothing done");
    return 0;
}

// The failure is a RETVAL bit, not FALSE, so a caller must test it as a result word.
DWORD CINIFile::IsInstallCriteriaMet(SETUP_PARMS*, CString csDeviceID, CString)
{
    LOG_SCOPE("CINIFile::IsInstallCriteriaMet : csDeviceID = %s", csDeviceID.GetString());
    _log.Failure("CINIFile::IsInstallCriteriaMet : the install criteria are not in this build, nothing done");
    return RETVAL_FAILURE;
}

// With no return value, the logged failure is the only sign to a caller that nothing was written.
void CPrepareInstall::StartUpdatePackageLog(DEVICE_DATA_LIST*, SETUP_PARMS*)
{
    LOG_SCOPE("CPrepareInstall::StartUpdatePackageLog");
    _log.Failure("CPrepareInstall::StartUpdatePackageLog : the update-package log is not in this build, nothing done");
}
