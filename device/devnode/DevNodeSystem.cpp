// CDevNode: the searches over every present device: all hardware IDs, and the maker's installed
// HD Audio device.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DeviceListWalk.h"
#include "foundation/log/LogScope.h"

namespace {

// Runs two searches over the devices present now, both on WalkHardwareIDs.
// GetAllPnpIdDeviceOnSystem uses a local list and element and leaves the node untouched, while
// FindInstalledTlvrDevice replaces the node's own list, which Close releases later.
const DWORD PRESENT_DEVICES = DIGCF_ALLCLASSES | DIGCF_PRESENT;

// An HD Audio function of the maker, named without its revision.
BOOL IsTlvrHDAudioID(const CString& csUpperId)
{
    // "HDAUDIO\FUNC_01&VEN_7E2D&DEV_0001" passes; the same ID with "&REV_1000" added does not. The
    // ID must already be in upper case, as the walk delivers it.
    return (csUpperId.Find(DEVNODE_HDAUDIO_BUS) >= 0 || csUpperId.Find(DEVNODE_INTELAUDIO_BUS) >= 0) &&
           csUpperId.Find(DEVNODE_TLVR_VENDOR) >= 0 && csUpperId.Find(DEVNODE_TLVR_REV_MARK) < 0;
}

} // namespace

// Appends to pList without clearing it or dropping duplicates. The visitor never ends the walk, so
// the list is destroyed at one place.
void CDevNode::GetAllPnpIdDeviceOnSystem(CStringList* pList)
{
    LOG_SCOPE("CDevNode::GetAllPnpIdDeviceOnSystem");
    CDynamicApi* pApi = GetDynamicApi();
    HDEVINFO hDevInfo = pApi->KSetupDiGetClassDevs(NULL, NULL, NULL, PRESENT_DEVICES);
    if (!IsDeviceListHandle(hDevInfo)) {
        return;
    }
    SP_DEVINFO_DATA data;
    WalkHardwareIDs(hDevInfo, &data, [&](SP_DEVINFO_DATA&, const CString& csId) {
        pList->AddTail(csId);
        return HARDWARE_ID_NEXT;
    });
    pApi->KSetupDiDestroyDeviceInfoList(hDevInfo);
}

// pszDeviceId needs room for DEVNODE_ID_SIZE bytes and is written only on success.
BOOL CDevNode::FindInstalledTlvrDevice(LPSTR pszDeviceId, BOOL bDCHOnly)
{
    LOG_SCOPE("CDevNode::FindInstalledTlvrDevice");
    Close();
    m_bFound = FALSE;
    m_bInfoEnumerated = FALSE;
    m_bOwnList = TRUE;
    m_dwListSetupApiFrees = GetDynamicApi()->SetupApiFrees();
    m_hDevInfo = GetDynamicApi()->KSetupDiGetClassDevs(NULL, NULL, NULL, PRESENT_DEVICES);
    CString csAnswer;
    BOOL bRetVal = FALSE;
    if (IsDeviceListHandle(m_hDevInfo)) {
        bRetVal = WalkHardwareIDs(
            m_hDevInfo, &m_DevInfoData,
            [&](SP_DEVINFO_DATA&, const CString& csId) {
                // The text test goes first because IsDevNodeDCH searches the package folders on
                // disk. A rejected ID moves on to the same device's next ID.
                if (!IsTlvrHDAudioID(csId) || (bDCHOnly && !IsDevNodeDCH(csId.GetString()))) {
                    return HARDWARE_ID_NEXT;
                }
                csAnswer = csId;
                return HARDWARE_ID_FOUND;
            },
            &m_bInfoEnumerated);
    } else {
        m_hDevInfo = INVALID_HANDLE_VALUE;
    }
    if (bRetVal) {
        lstrcpynA(pszDeviceId, csAnswer.GetString(), DEVNODE_ID_SIZE);
        _log.Detail("pszBusDeviceID = %s", pszDeviceId);
    }
    _log.Exit("CDevNode::FindInstalledTlvrDevice : bRetVal = %d", bRetVal);
    return bRetVal;
}
