// CDevNode: construction, attaching a caller's element, the search by hardware ID, and closing.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DeviceListWalk.h"
#include "foundation/log/LogScope.h"

#include <string.h>

// Governs how a node gets its device and how it lets go of it. A node either borrows a list and
// element through Attach or builds its own list in FindDevice, and m_bOwnList records which, so
// that Close releases only what the node made. Init must run first in each constructor, because
// FindDevice begins with Close, which reads these fields. A search leaves the list handle and the
// matching element in the members that the other methods work on.
CDevNode::CDevNode() { Init(); }

CDevNode::CDevNode(HDEVINFO hDevInfo, const SP_DEVINFO_DATA* pDevInfoData)
{
    Init();
    Attach(hDevInfo, pDevInfoData);
}

CDevNode::CDevNode(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName)
{
    Init();
    FindDevice(pszPnpId, bBusFilter, bPresentOnly, pszClassName);
}

CDevNode::CDevNode(CString& csId, BOOL bBusFilter)
{
    Init();
    FindDevice(csId.GetString(), bBusFilter, TRUE, NULL);
}

CDevNode::~CDevNode() { Close(); }

// The invalid handle values mean "nothing open"; CloseClassDeviceKey relies on that marker to skip
// RegCloseKey.
void CDevNode::Init()
{
    m_bFound = FALSE;
    m_bOwnList = FALSE;
    m_dwListSetupApiFrees = 0;
    m_hDevInfo = INVALID_HANDLE_VALUE;
    m_bInfoEnumerated = FALSE;
    m_hClassDeviceKey = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    ZeroMemory(&m_DevInfoData, sizeof m_DevInfoData);
    m_DevInfoData.cbSize = sizeof m_DevInfoData;
}

// Expects a node with no list or key of its own, since both handles are overwritten without being
// closed. The element is copied, but the list stays the caller's and must outlive the node's use
// of it.
void CDevNode::Attach(HDEVINFO hDevInfo, const SP_DEVINFO_DATA* pDevInfoData)
{
    m_bOwnList = FALSE;
    m_hClassDeviceKey = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    m_hDevInfo = hDevInfo;
    if (pDevInfoData == NULL || !IsDeviceListHandle(hDevInfo)) {
        m_bFound = FALSE;
        return;
    }
    m_bFound = TRUE;
    m_DevInfoData = *pDevInfoData;
}

BOOL CDevNode::FindDevice(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName)
{
    Close();
    m_bInfoEnumerated = FALSE;
    m_bFound = FALSE;
    m_bOwnList = TRUE;
    // Taken before the list is created, so that Close can tell whether SETUPAPI was freed in
    // between.
    m_dwListSetupApiFrees = GetDynamicApi()->SetupApiFrees();
    m_hClassDeviceKey = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    m_hDevInfo = INVALID_HANDLE_VALUE;
    m_bFound = FindDevNode(pszPnpId, bBusFilter, bPresentOnly, pszClassName);
    return m_bFound;
}

// Matches by substring: "ven_1234&dev_5678" is raised to upper case, as the walk's IDs are, and
// then fits "PCI\VEN_1234&DEV_5678&REV_01". A text of 259 characters is still searched for; one of
// 260 is refused.
BOOL CDevNode::FindDevNode(LPCSTR pszPnpId, BOOL bBusFilter, BOOL bPresentOnly, LPCSTR pszClassName)
{
    // An empty text would make every device a match, and one longer than any ID matches none.
    CString csText(pszPnpId != NULL ? pszPnpId : "");
    if (csText.IsEmpty() || static_cast<DWORD>(csText.GetLength()) > DEVNODE_ID_MAX_CHARS) {
        return FALSE;
    }
    csText.MakeUpper();

    DWORD dwFlags = DIGCF_ALLCLASSES | (bPresentOnly ? DIGCF_PRESENT : 0);
    HDEVINFO hDevInfo = GetDynamicApi()->KSetupDiGetClassDevs(NULL, NULL, NULL, dwFlags);
    if (!IsDeviceListHandle(hDevInfo)) {
        return FALSE;
    }
    // Stored before the walk because MatchesSearch reads the class through this member; it also
    // lets Close release the list when nothing matches.
    m_hDevInfo = hDevInfo;

    // m_DevInfoData serves as the walk's own buffer, so when the walk stops at a match it already
    // holds the matching element.
    BOOL bMatch = WalkHardwareIDs(
        m_hDevInfo, &m_DevInfoData,
        [&](SP_DEVINFO_DATA&, const CString& csId) {
            if (csId.Find(csText.GetString()) < 0) {
                return HARDWARE_ID_NEXT;
            }
            // A candidate of another class ends this device's turn.
            return MatchesSearch(csId.GetString(), bBusFilter, pszClassName) ? HARDWARE_ID_FOUND
                                                                             : HARDWARE_ID_NEXT_DEVICE;
        },
        &m_bInfoEnumerated);
    if (bMatch) {
        LOG_SCOPE("CDevNode::FindDevNode : pszPNPID = %s", pszPnpId);
        _log.Exit("CDevNode::FindDevNode : bRetVal = %d", TRUE);
    }
    return bMatch;
}

// pszUpperId must be in upper case, because strstr is case-sensitive and the bus names are upper
// case.
BOOL CDevNode::MatchesSearch(LPCSTR pszUpperId, BOOL bBusFilter, LPCSTR pszClassName)
{
    if (pszClassName != NULL) {
        CString csClass;
        // Only a class that can be read and differs rejects the device; one whose class cannot be
        // read passes.
        if (ReadTextProperty(SPDRP_CLASS, csClass) && csClass.CompareNoCase(pszClassName) != 0) {
            return FALSE;
        }
    }
    if (!bBusFilter) {
        return TRUE;
    }
    if (strstr(pszUpperId, DEVNODE_BUS_PCI) != NULL || strstr(pszUpperId, DEVNODE_BUS_USB) != NULL) {
        return IsEnumDevice();
    }
    return TRUE;
}

// May be called repeatedly, since each release resets its marker. m_bFound is left alone; the
// searches clear it themselves after calling this.
void CDevNode::Close()
{
    CloseClassDeviceKey();
    if (!m_bOwnList) {
        return;
    }
    // The end of the run frees SETUPAPI while the engines still hold their nodes: a list made
    // before that went with the library, and the library loaded again would take it for garbage.
    if (m_dwListSetupApiFrees != GetDynamicApi()->SetupApiFrees()) {
        m_bInfoEnumerated = FALSE;
        m_hDevInfo = INVALID_HANDLE_VALUE;
        return;
    }
    // Must come before the list is destroyed. It takes the element out of the in-memory list and
    // does not uninstall the device.
    if (m_bInfoEnumerated) {
        GetDynamicApi()->KSetupDiDeleteDeviceInfo(m_hDevInfo, &m_DevInfoData);
        m_bInfoEnumerated = FALSE;
    }
    if (IsDeviceListHandle(m_hDevInfo)) {
        GetDynamicApi()->KSetupDiDestroyDeviceInfoList(m_hDevInfo);
        m_hDevInfo = INVALID_HANDLE_VALUE;
    }
}
