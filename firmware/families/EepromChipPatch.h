// The update of the Tarn and Sorb codecs: check the file, invalidate the EEPROM, program and verify
// it with the serial number protected where the header and the file agree, and only after a
// clean pass mark it valid again.
#pragma once

#include "firmware/core/QvAudioHidDevice.h"

struct QvEepromChipRules {
    LONG deviceType;  // the target the file must name
    BOOL tarn;        // prepares (the boot patch) first, writes the size code, weighs the product id
    DWORD endLimit;   // the EEPROM row's highest address
};

QvAudioHidDevStatus PatchEepromChip(QvAudioHidDevice* device, const QvEepromChipRules& rules, DWORD options,
                                    const wchar_t* path, QvAudioHidDevTransferResult* result);
