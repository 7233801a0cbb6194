// CUninstall: the HKLM registry lines of a device's INFs. The INFs are copied away before their
// package goes, so that their AddReg lines can still be read afterwards; then every HKLM value
// those lines write is deleted, and its key when that is left empty.
#include "uninstall/run/CUninstall.h"

#include "device/inf/CInf.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/log/LogScope.h"
#include "uninstall/run/UninstallNames.h"

#include <cstdio>
#include <ctime>

namespace {

// Copies the INF into the folder as "<n>.inf" and lists it, copied or not: a copy that failed is
// met again, and logged, where the lines are read.
void SaveInfCopy(CLogScope& log, const CString& csFolder, int nNumber, const CString& csInf, const CString& csID,
                 DEVICE_DEL_REG_DATA_LIST* pList)
{
    char szCopy[MAX_PATH] = {};
    std::snprintf(szCopy, sizeof szCopy, "%s\\%d.inf", csFolder.GetString(), nNumber);
    CFileUtils fileUtils;
    if (!fileUtils.CopyAFile(csInf, CString(szCopy), 0))
        log.Failure("CopyAFile : Source = %s, Destination = %s", csInf.GetString(), szCopy);
    log.Line("csSaveINFFile = %s", szCopy);
    _DEVICE_DEL_REG_DATA record;
    record.csSaveINFFile = szCopy;
    record.csBusTypeAndDeviceID = csID;
    pList->AddTail(record);
}

} // namespace

void CUninstall::SetupRegistryEntriesToDelete(_DEVICE_DATA* pDevice, DEVICE_DEL_REG_DATA_LIST* pList)
{
    LOG_SCOPE("CUninstall :: SetupRegistryEntriesToDelete : %s", pDevice->csBusTypeAndDeviceID.GetString());
    const unsigned long long ullNow = static_cast<unsigned long long>(std::time(NULL));
    char szStem[MAX_PATH] = {};
    std::snprintf(szStem, sizeof szStem, SAVED_INF_FOLDER_STEM "%lx%lx", static_cast<unsigned long>(ullNow & 0xFFFFFFFFULL),
                  static_cast<unsigned long>(ullNow >> 32));
    CString csFolder;
    // Two devices in one second share a stem: each call gets a folder of its own.
    if (!CreateFreshTrackedTempFolder(szStem, csFolder)) {
        _log.Failure("CreateFreshTrackedTempFolder : %s : the INFs' registry lines stay", szStem);
        return;
    }
    int nNumber = 0;
    SaveInfCopy(_log, csFolder, nNumber++, pDevice->csEnumFileName, pDevice->csBusTypeAndDeviceID, pList);
    for (const _CHILD_DEVICE_DATA& child : pDevice->ChildDevice) {
        if (!child.csChildBusTypeAndDeviceID.IsEmpty())
            SaveInfCopy(_log, csFolder, nNumber++, child.csChildFileName, child.csChildBusTypeAndDeviceID, pList);
    }
}

void CUninstall::DeleteInstalledRegisteyEntries(DEVICE_DEL_REG_DATA_LIST* pList)
{
    LOG_SCOPE("CUninstall :: DeleteInstalledRegisteyEntries");
    for (POSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DEL_REG_DATA& record = pList->GetNext(pos);
        CInf inf;
        if (!inf.Initialize(record.csSaveINFFile.GetString(), TRUE)) {
            _log.Failure("the saved INF does not open, nothing deleted for it : %s (%s)",
                         record.csSaveINFFile.GetString(), record.csBusTypeAndDeviceID.GetString());
            continue;
        }
        m_klRegEntries.RemoveAll();
        inf.GetRegEntriesAllDecorations(record.csBusTypeAndDeviceID.GetString(), "HKLM", &m_klRegEntries, NULL, 0);
        _log.Line("%s : %lu HKLM lines of %s", record.csSaveINFFile.GetString(),
                  static_cast<unsigned long>(m_klRegEntries.GetCount()), record.csBusTypeAndDeviceID.GetString());
        // The system's INF installer wrote them in its own view, where they are deleted.
        for (KPOSITION posEntry = m_klRegEntries.GetHeadPosition(); posEntry != NULL;)
            CInf::ApplyDelRegEntry(*m_klRegEntries.GetNext(posEntry));
    }
}
