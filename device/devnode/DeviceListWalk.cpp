// The device-list walk and the hardware-ID reader that the device node and the software-device
// removal share.
#include "device/devnode/DeviceListWalk.h"

#include "device/CDynamicApi.h"
#include "device/devnode/DevNodeCodes.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// A hardware-ID property larger than this is not read: no device carries one, and the size comes
// from the device's registry, which any driver may write.
constexpr DWORD MAX_HARDWARE_ID_PROPERTY = 1024 * 1024;

} // namespace

// Walks a device list and hands either its elements or their hardware IDs to a visitor.
// WalkHardwareIDs sits on WalkDeviceList: for each element it reads the ID property, splits it
// into texts and passes them on one by one. A visitor that returns true ends the walk with *pData
// still holding its element, which is how searches keep their match. The list remains the caller's
// to destroy.
BOOL WalkDeviceList(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData,
                    const std::function<bool(SP_DEVINFO_DATA&)>& visit, BOOL* pbEnumerated)
{
    if (!IsDeviceListHandle(hDevInfo)) {
        return FALSE;
    }
    CDynamicApi* pApi = GetDynamicApi();
    DWORD dwFailures = 0;
    for (DWORD dwIndex = 0; dwFailures < DEVNODE_MAX_ENUM_FAILURES; ++dwIndex) {
        // Set again for each index, because the enumeration checks it and the visitor was given
        // the structure to change.
        pData->cbSize = sizeof(SP_DEVINFO_DATA);
        if (!pApi->KSetupDiEnumDeviceInfo(hDevInfo, dwIndex, pData)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) {
                break;
            }
            // The index still advances, so one bad element is passed over. Only 64 failures in a
            // row end the walk, as a success resets the count.
            ++dwFailures;
            continue;
        }
        dwFailures = 0;
        if (pbEnumerated != NULL) {
            *pbEnumerated = TRUE;
        }
        if (visit(*pData)) {
            return TRUE;
        }
    }
    return FALSE;
}

// Empty items are skipped rather than taken as the end. The six bytes "A", 0, "BC", 0, 0 give "A"
// at offset 0, "BC" at 2 and an empty item at 5, after which the offset is 6 and the loop stops.
void SplitHardwareIDs(const BYTE* pData, DWORD cbData, KStringList& kslIds)
{
    const char* pszItem = reinterpret_cast<const char*>(pData);
    const char* pszEnd = pszItem + cbData;
    while (pszItem < pszEnd) {
        size_t cch = strnlen(pszItem, pszEnd - pszItem);
        if (cch != 0 && cch <= DEVNODE_ID_MAX_CHARS) {
            if (kslIds.Add(std::string(pszItem, cch).c_str()) == NULL) {
                return;
            }
        }
        // If the last item has no zero, this lands one past pszEnd; the spare bytes that
        // ReadDeviceHardwareIDs adds keep that inside its buffer.
        pszItem += cch + 1;
    }
}

BOOL ReadDeviceHardwareIDs(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData, KStringList& kslIds)
{
    CDynamicApi* pApi = GetDynamicApi();
    DWORD dwSize = 0;
    // Called without a buffer just to learn the size. It is expected to fail, so its result is
    // ignored and dwSize decides.
    pApi->KSetupDiGetDeviceRegistryProperty(hDevInfo, pData, SPDRP_HARDWAREID, NULL, NULL, 0, &dwSize);
    if (dwSize == 0 || dwSize > MAX_HARDWARE_ID_PROPERTY) {
        return FALSE;
    }
    std::vector<BYTE> buffer(dwSize + DEVNODE_MULTISZ_SLACK, 0);
    if (!pApi->KSetupDiGetDeviceRegistryProperty(hDevInfo, pData, SPDRP_HARDWAREID, NULL, buffer.data(),
                                                 dwSize, NULL)) {
        return FALSE;
    }
    SplitHardwareIDs(buffer.data(), dwSize, kslIds);
    return TRUE;
}

// The visitor steers the walk: HARDWARE_ID_NEXT goes on to the device's next ID, HARDWARE_ID_FOUND
// ends everything with TRUE, and any other step leaves this device for the next one.
BOOL WalkHardwareIDs(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData,
                     const std::function<HARDWARE_ID_STEP(SP_DEVINFO_DATA&, const CString&)>& visit,
                     BOOL* pbEnumerated)
{
    return WalkDeviceList(
        hDevInfo, pData,
        [&](SP_DEVINFO_DATA& element) {
            KStringList kslIds;
            // A device without readable hardware IDs is passed over and does not end the walk.
            if (!ReadDeviceHardwareIDs(hDevInfo, &element, kslIds)) {
                return false;
            }
            KPOSITION pos = kslIds.GetHeadPosition();
            while (pos != NULL) {
                CString csId(kslIds.GetNext(pos));
                HARDWARE_ID_STEP step = visit(element, csId.MakeUpper());
                if (step != HARDWARE_ID_NEXT) {
                    return step == HARDWARE_ID_FOUND;
                }
            }
            return false;
        },
        pbEnumerated);
}
