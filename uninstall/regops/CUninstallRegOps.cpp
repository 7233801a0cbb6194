// The uninstall's passes over the recorded registry-described operation lists.
#include "uninstall/regops/CUninstallRegOps.h"

#include "foundation/core/KStringList.h"
#include "foundation/log/LogScope.h"
#include "foundation/regops/CRegOps.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/registry/SoftwareKeyGuards.h"

#include <cstring>
#include <memory>

std::vector<REGSAM> CUninstallRegOps::RegOpsRootViews(const CString& csPath, const std::vector<REGSAM>& views)
{
    // The setup INI lines that wrote the lists ran in this program or in the 64-bit installer the
    // install was handed over to, and an install of each kind may have written the same root:
    // it lies in the view of every one that wrote it.
    LOG_SCOPE("CUninstallRegOps::RegOpsRootViews : %s", csPath.GetString());
    std::vector<REGSAM> held;
    for (const REGSAM view : views) {
        if (CRegistryKey(HKEY_LOCAL_MACHINE, view).IsKeyPresent(csPath)) {
            _log.Line("the root lies in view %lX", static_cast<unsigned long>(view));
            held.push_back(view);
        }
    }
    _log.Exit("CUninstallRegOps::RegOpsRootViews : %u views", static_cast<unsigned>(held.size()));
    return held;
}

CUninstallRegOps::CUninstallRegOps(SETUP_PARMS* pSetupParms)
    : CUninstallRegOps(pSetupParms, GetSetupFileLinesViews())
{
}

CUninstallRegOps::CUninstallRegOps(SETUP_PARMS* pSetupParms, const std::vector<REGSAM>& vLinesViews)
    : m_pSetupParms(pSetupParms), m_cslRegOpsPaths(SETUP_PARMS_LIST_BLOCK_SIZE), m_vLinesViews(vLinesViews)
{
}

void CUninstallRegOps::ProcessRegOpsDefinedParms(DWORD dwPhase, DEVICE_DATA_LIST* pkDeviceDataList,
                                                 const CString& csIdentifier)
{
    LOG_SCOPE("CUninstallRegOps::ProcessRegOpsDefinedParms : dwPhase = %lX, csIdentifier = %s", dwPhase,
              csIdentifier.GetString());
    if (dwPhase & UNINSTALL_REGOPS_APPLICATION) {
        // The same record is read in both phases: each root still runs once per phase.
        m_cslRegOpsPaths.RemoveAll();
        m_csRegOpsID = csIdentifier;
        GetRegOpsPaths(m_csRegOpsID, &m_cslRegOpsPaths);
    } else if (pkDeviceDataList != NULL) {
        m_cslRegOpsPaths.RemoveAll();
        for (POSITION pos = pkDeviceDataList->GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& DeviceData = pkDeviceDataList->GetNext(pos);
            if (!IsSetupStatusOnSystem(DeviceData.SetupStatus))
                continue;
            if (GetRegOpsPaths(DeviceData.csDeviceID, &m_cslRegOpsPaths) && !m_cslRegOpsPaths.IsEmpty()) {
                m_csRegOpsID = DeviceData.csDeviceID;
                break;
            }
        }
    }
    if (m_cslRegOpsPaths.IsEmpty()) {
        _log.Exit("CUninstallRegOps::ProcessRegOpsDefinedParms : no recorded paths");
        return;
    }

    const DWORD dwMode = dwPhase & ~UNINSTALL_REGOPS_APPLICATION;
    for (POSITION pos = m_cslRegOpsPaths.GetHeadPosition(); pos != NULL;) {
        const CString& csPath = m_cslRegOpsPaths.GetNext(pos);
        std::vector<REGSAM> views = RegOpsRootViews(csPath, m_vLinesViews);
        // A root in no view still has its pass (it finds no list): the log shows it was read.
        if (views.empty())
            views.push_back(m_vLinesViews.front());
        for (const REGSAM view : views)
            CRegOps(m_pSetupParms, view).ProcessRegOpsPath(csPath, dwMode);
    }
    if (dwMode == REGOPS_MODE_UNINSTALL_AFTER)
        DeleteRegOpsRegistryEntries(&m_csRegOpsID, &m_cslRegOpsPaths);
}

BOOL CUninstallRegOps::GetRegOpsPaths(const CString& csIdentifier, CStringList* pcslRegOpsPaths)
{
    LOG_SCOPE("CUninstallRegOps::GetRegOpsPaths : csIdentifier = %s", csIdentifier.GetString());
    const CString csRecord = RegOpsPathsRecordKey(csIdentifier);
    if (!IsRegOpsRecordIdentifier(csIdentifier)) {
        _log.Failure("%s names no record key: nothing read", csIdentifier.GetString());
        return FALSE;
    }
    // The list is large (its capacity is fixed): it lives on the heap.
    std::unique_ptr<KStringList> values(new KStringList);
    CRegistryKey(HKEY_LOCAL_MACHINE, GetRegOpsPathsRecordView()).EnumValueDataStrings(csRecord, values.get());
    BOOL bRetVal = FALSE;
    for (KPOSITION pos = values->GetHeadPosition(); pos != NULL;) {
        const CString csPath(values->GetNext(pos));
        bRetVal = TRUE;
        _log.Line("csRegOpsPaths = %s", csPath.GetString());
        if (!IsRunnableRegOpsPath(csPath)) {
            _log.Failure("%s is no product key below SOFTWARE: neither run nor deleted", csPath.GetString());
            continue;
        }
        pcslRegOpsPaths->AddTail(csPath);
    }
    _log.Exit("CUninstallRegOps::GetRegOpsPaths : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CUninstallRegOps::DeleteRegOpsRegistryEntries(const CString* pcsIdentifier, CStringList* pcslRegOpsPaths)
{
    LOG_SCOPE("CUninstallRegOps::DeleteRegOpsRegistryEntries");
    // Each root goes in every view it lies in (the lines' that wrote it); the record in its writer's.
    for (POSITION pos = pcslRegOpsPaths->GetHeadPosition(); pos != NULL;) {
        const CString& csKey = pcslRegOpsPaths->GetNext(pos);
        if (csKey.IsEmpty())
            continue;
        _log.Line("csKey = %s", csKey.GetString());
        if (!IsDeletableSoftwareKey(csKey)) {
            _log.Failure("%s is no product key below SOFTWARE: not deleted", csKey.GetString());
            continue;
        }
        for (const REGSAM view : RegOpsRootViews(csKey, m_vLinesViews))
            CRegistryKey(HKEY_LOCAL_MACHINE, view).DeleteKeyTree(csKey, TRUE, FALSE, TRUE);
    }
    if (pcsIdentifier != NULL && !pcsIdentifier->IsEmpty()) {
        const CString csRecord = RegOpsPathsRecordKey(*pcsIdentifier);
        _log.Line("csKey = %s", csRecord.GetString());
        if (IsRegOpsRecordIdentifier(*pcsIdentifier))
            CRegistryKey(HKEY_LOCAL_MACHINE, GetRegOpsPathsRecordView()).DeleteKeyTree(csRecord, TRUE, FALSE, TRUE);
        else
            _log.Failure("%s is no product key below SOFTWARE: not deleted", csRecord.GetString());
    }
}
