// CDevNode: the device's registry properties, its hardware IDs and its instance ID.
#include "device/devnode/CDevNode.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DeviceListWalk.h"

// Reads and writes the registry properties and IDs of the element that m_hDevInfo and
// m_DevInfoData name. The public getters refuse to work until m_bFound is set, then go through a
// shared reader: ReadTextProperty for single texts, ReadHardwareIDs for the ID list. Outputs are
// written only after a successful read, so a caller's text keeps its old content on failure.
BOOL CDevNode::GetDeviceRegistryProperty(DWORD dwProperty, BYTE* pBuffer, DWORD* pdwSize)
{
    if (!m_bFound || pdwSize == NULL) {
        return FALSE;
    }
    // *pdwSize goes in as the capacity of pBuffer and the same variable receives the size, so it
    // must be set again before each call.
    return GetDynamicApi()->KSetupDiGetDeviceRegistryProperty(m_hDevInfo, &m_DevInfoData, dwProperty, NULL,
                                                              pBuffer, *pdwSize, pdwSize);
}

BOOL CDevNode::SetDeviceRegistryProperty(DWORD dwProperty, const BYTE* pBuffer, DWORD dwSize)
{
    if (!m_bFound) {
        return FALSE;
    }
    return SetupDiSetDeviceRegistryPropertyA(m_hDevInfo, &m_DevInfoData, dwProperty, pBuffer, dwSize);
}

// Does not test m_bFound, because MatchesSearch calls it during the walk, before the search has
// set that flag. The caller must make sure that m_hDevInfo and m_DevInfoData name an element.
BOOL CDevNode::ReadTextProperty(DWORD dwProperty, CString& csOut)
{
    // One byte more than the property may fill, so that a text without its zero still ends.
    char szText[DEVNODE_TEXT_SIZE + 1] = {};
    if (!GetDynamicApi()->KSetupDiGetDeviceRegistryProperty(m_hDevInfo, &m_DevInfoData, dwProperty, NULL,
                                                            reinterpret_cast<BYTE*>(szText), DEVNODE_TEXT_SIZE,
                                                            NULL)) {
        return FALSE;
    }
    csOut = szText;
    return TRUE;
}

BOOL CDevNode::GetTextProperty(DWORD dwProperty, CString& csOut)
{
    return m_bFound && ReadTextProperty(dwProperty, csOut);
}

BOOL CDevNode::GetDeviceDesc(CString& csOut) { return GetTextProperty(SPDRP_DEVICEDESC, csOut); }

BOOL CDevNode::GetDriverKey(CString& csOut) { return GetTextProperty(SPDRP_DRIVER, csOut); }

BOOL CDevNode::GetClass(CString& csOut) { return GetTextProperty(SPDRP_CLASS, csOut); }

BOOL CDevNode::ReadHardwareIDs(KStringList& kslIds)
{
    return m_bFound && ReadDeviceHardwareIDs(m_hDevInfo, &m_DevInfoData, kslIds);
}

// Appends to pList and returns its total count, so entries already there are counted even when
// nothing could be read.
int CDevNode::GetHardwareIDList(CStringList* pList)
{
    KStringList kslIds;
    if (ReadHardwareIDs(kslIds)) {
        KPOSITION pos = kslIds.GetHeadPosition();
        while (pos != NULL) {
            pList->AddTail(CString(kslIds.GetNext(pos)));
        }
    }
    return pList->GetCount();
}

// The first ID in list order that fits wins and is returned in upper case. With bWithRev TRUE,
// "PCI\VEN_1234&DEV_5678&REV_01" fits; with FALSE, "PCI\VEN_1234&DEV_5678" does.
BOOL CDevNode::GetHardwareIDByRev(CString& csOut, BOOL bWithRev)
{
    KStringList kslIds;
    if (!ReadHardwareIDs(kslIds)) {
        return FALSE;
    }
    KPOSITION pos = kslIds.GetHeadPosition();
    while (pos != NULL) {
        CString csId(kslIds.GetNext(pos));
        csId.MakeUpper();
        BOOL bHasRev = csId.Find(DEVNODE_REV_MARK) >= 0;
        if (bWithRev == TRUE ? bHasRev : !bHasRev) {
            csOut = csId;
            return TRUE;
        }
    }
    return FALSE;
}

// pszOut must have room for DEVNODE_ID_SIZE (260) bytes, the limit given to the final copy.
BOOL CDevNode::GetInstanceIDWithoutRev(LPSTR pszOut)
{
    if (!m_bFound) {
        return FALSE;
    }
    char szId[DEVNODE_ID_SIZE] = {};
    if (!GetDynamicApi()->KSetupDiGetDeviceInstanceId(m_hDevInfo, &m_DevInfoData, szId, DEVNODE_ID_SIZE, NULL)) {
        return FALSE;
    }
    szId[DEVNODE_ID_SIZE - 1] = '\0';
    CString csId(szId);
    csId.MakeUpper();
    // Everything from the mark on is dropped, the instance part included: in
    // "PCI\VEN_1234&DEV_5678&REV_01\3&11" the mark is at 21, which leaves "PCI\VEN_1234&DEV_5678".
    int iRev = csId.Find(DEVNODE_INSTANCE_REV_MARK);
    if (iRev >= 0) {
        csId = csId.Left(iRev);
    }
    lstrcpynA(pszOut, csId.GetString(), DEVNODE_ID_SIZE);
    return TRUE;
}
