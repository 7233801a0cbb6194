// The four-part hardware ID of a present device.
#include "install/workarounds/CInstall2KWA4.h"

#include "device/devnode/CDevNode.h"
#include "foundation/log/LogScope.h"
#include "framework/CStringList.h"

// Completes a device ID that has the vendor part but lacks the subsystem part: it finds the device
// by that ID and takes the longest entry of its hardware ID list. An ID of another form, a device
// that is not found or a list without text gives FALSE and leaves csFourPartID as it was.
BOOL CInstall2KWA4::DoWA(LPCSTR pszDeviceID, CString& csFourPartID)
{
    CString csDeviceID(pszDeviceID != NULL ? pszDeviceID : "");
    LOG_SCOPE("CInstall2KWA4 :: DoWA : csDeviceID = %s", csDeviceID.GetString());
    BOOL bRetVal = FALSE;
    // Hardware IDs compare without regard to case.
    csDeviceID.MakeUpper();
    if (csDeviceID.Find(FOUR_PART_ID_VENDOR_PART) >= 0 && csDeviceID.Find(FOUR_PART_ID_SUBSYSTEM_PART) < 0) {
        CDevNode node;
        CStringList cslHardwareIDs;
        if (node.FindDevice(csDeviceID.GetString(), TRUE, TRUE, NULL) && node.GetHardwareIDList(&cslHardwareIDs) > 0) {
            CString csLongest;
            for (POSITION pos = cslHardwareIDs.GetHeadPosition(); pos != NULL;) {
                const CString& csID = cslHardwareIDs.GetNext(pos);
                // Strictly longer, so the first of several equally long IDs is kept.
                if (csID.GetLength() > csLongest.GetLength())
                    csLongest = csID;
            }
            if (!csLongest.IsEmpty()) {
                csFourPartID = csLongest;
                bRetVal = TRUE;
                _log.Detail("Found 4 Part ID : %s", csFourPartID.GetString());
            }
        }
    }
    _log.Exit("CInstall2KWA4 :: DoWA : bRetVal = %d", bRetVal);
    return bRetVal;
}
