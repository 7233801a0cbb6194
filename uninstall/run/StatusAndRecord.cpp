// CUninstall: the progress dialog's status table and the saved install record. Their readers and
// the record's deleter are not part of this build yet: each logs that it did nothing and reports
// failure (an empty table, nothing read, nothing deleted).
#include "uninstall/run/CUninstall.h"

#include "foundation/log/LogScope.h"

#include <cstring>

#define STATUS_RECORD_MISSING "the uninstall status table and saved record are not available in this build: nothing done"

void CUninstall::GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo)
{
    LOG_SCOPE("CUninstall :: GetUninstallInfo : eUninstallInfo = %lX", static_cast<unsigned long>(dwKind));
    std::memset(pInfo, 0, sizeof(*pInfo));
    _log.Failure(STATUS_RECORD_MISSING);
}

BOOL CUninstall::GetSavedUninstallParmsFromReg(CString&, CString&)
{
    LOG_SCOPE("CUninstall :: GetSavedUninstallParmsFromReg");
    _log.Failure(STATUS_RECORD_MISSING);
    return FALSE;
}

BOOL CUninstall::GetSavedInstallPathFromReg(CString&)
{
    LOG_SCOPE("CUninstall :: GetSavedInstallPathFromReg");
    _log.Failure(STATUS_RECORD_MISSING);
    return FALSE;
}

void CUninstall::DeleteSavedInstallInfo()
{
    LOG_SCOPE("CUninstall :: DeleteSavedInstallInfo");
    _log.Failure(STATUS_RECORD_MISSING);
}
