// CInstall2KWA4: a PCI device's short ID ("...VEN_xxxx&DEV_xxxx") matches every subsystem of the
// chip; the driver goes to the present device's longest hardware ID instead (its four-part form,
// with subsystem and revision). A base of the engine without data of its own.
#pragma once

#include "framework/CString.h"

#include <windows.h>

#define FOUR_PART_ID_VENDOR_PART "VEN_"
#define FOUR_PART_ID_SUBSYSTEM_PART "&SUBSYS_"

class CInstall2KWA4 {
public:
    // For an ID with a vendor part and no subsystem part: the longest hardware ID of the present
    // device of that ID (the first listed of equal lengths) into csFourPartID, and TRUE. FALSE,
    // csFourPartID unchanged, for any other ID or when no such device has hardware IDs.
    BOOL DoWA(LPCSTR pszDeviceID, CString& csFourPartID);
};
