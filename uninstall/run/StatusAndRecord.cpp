// CUninstall: the progress dialog's status table and the saved install record, kept in
// uninstall/record/; these members hand them the run's parameters and device list. Those functions
// log under these members' names.
#include "uninstall/run/CUninstall.h"

#include "uninstall/record/SavedInstallRecord.h"
#include "uninstall/record/UninstallStatusTable.h"

void CUninstall::GetUninstallInfo(DWORD dwKind, DEVICE_INSTALL_INFO* pInfo)
{
    FillUninstallStatusTable(dwKind, pInfo, m_kDeviceDataList, m_pSetupParms, [this](const _DEVICE_DATA& device) {
        _DEVICE_DATA tested = device;
        return TestIfUninstalledSuccessfull(&tested);
    });
}

BOOL CUninstall::GetSavedUninstallParmsFromReg(CString& csPath, CString& csArgs)
{
    return ReadSavedUninstallParms(m_pSetupParms, csPath, csArgs);
}

BOOL CUninstall::GetSavedInstallPathFromReg(CString& csPath)
{
    return ReadSavedInstallPath(m_pSetupParms, csPath);
}

void CUninstall::DeleteSavedInstallInfo()
{
    // An engine the run did not make for itself works inside an outer run, whose values it keeps.
    DeleteSavedInstallRecord(m_pSetupParms, m_kDeviceDataList,
                             m_pSetupParms != NULL && m_pSetupParms->pUninstall == this ? SAVED_RECORD_RUN_ENGINE
                                                                                         : SAVED_RECORD_NESTED_ENGINE);
}
