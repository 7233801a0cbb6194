// A header block of an SFS image or flash, parsed: its version, its layout and the block positions
// that layout names.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/sfs/SfsFormat.h"

struct SfsHeaderInfo {
    DWORD version;
    DWORD tolmer;   // 1 for the Tolmer layout
    DWORD ferlo;    // 1 for the Ferlo layout
    // Ferlo: the values at 12 to 26; Tolmer: those at 12, 10, 24 and 26, then zeros. Index 2 is the
    // UART bootloader's block and index 3 the I2C bootloader's in both.
    WORD positions[SFS_HEADER_POSITIONS];
};

// 12 for a null argument; 49 when the bytes hold no "SFSE" magic or neither layout.
QvAudioHidDevStatus ParseSfsHeader(const BYTE* header, SfsHeaderInfo* info);
