// Walking a SetupAPI device-information list and reading an element's hardware IDs: the steps
// that the device node's searches and the software-device removal share.
#pragma once

#include "foundation/core/KStringList.h"
#include "framework/CString.h"

#include <windows.h>
#include <setupapi.h>

#include <functional>

// The loader answers NULL when SetupAPI is missing, SetupAPI itself INVALID_HANDLE_VALUE: both
// mean that there is no list.
inline BOOL IsDeviceListHandle(HDEVINFO hDevInfo)
{
    return hDevInfo != NULL && hDevInfo != INVALID_HANDLE_VALUE;
}

// Enumerates the list into *pData index by index (cbSize set before each call) and hands each
// element to the visitor, which answers true to stop. An index that fails with any error but
// ERROR_NO_MORE_ITEMS is skipped; the walk ends at ERROR_NO_MORE_ITEMS or after
// DEVNODE_MAX_ENUM_FAILURES failures in a row. TRUE when the visitor stopped it; pbEnumerated
// (optional) becomes TRUE once an element was enumerated.
BOOL WalkDeviceList(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData,
                    const std::function<bool(SP_DEVINFO_DATA&)>& visit, BOOL* pbEnumerated = NULL);

// Splits a multi-string image of cbData bytes (an item running to the end counts as ended there):
// each non-empty item in order goes to the list (until it is full); an item of more than
// DEVNODE_ID_MAX_CHARS characters is skipped.
void SplitHardwareIDs(const BYTE* pData, DWORD cbData, KStringList& kslIds);

// The element's SPDRP_HARDWAREID, split as above: a size query, then a zero-filled buffer of that
// size and DEVNODE_MULTISZ_SLACK bytes more. FALSE when the device has none or they cannot be read.
BOOL ReadDeviceHardwareIDs(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData, KStringList& kslIds);

// What a hardware-ID visitor wants next.
enum HARDWARE_ID_STEP {
    HARDWARE_ID_NEXT,        // the device's next ID
    HARDWARE_ID_NEXT_DEVICE, // the next device
    HARDWARE_ID_FOUND,       // stop the walk here
};

// Walks the list as WalkDeviceList does and hands each device's hardware IDs, upper-cased and in
// property order, to the visitor (devices without readable IDs are passed over). TRUE when the
// visitor found what it looked for; *pData is then that device.
BOOL WalkHardwareIDs(HDEVINFO hDevInfo, SP_DEVINFO_DATA* pData,
                     const std::function<HARDWARE_ID_STEP(SP_DEVINFO_DATA&, const CString&)>& visit,
                     BOOL* pbEnumerated = NULL);
