// Working out a flash's SFS state from its contents. The flash is reached through a reader, so
// the device reads it over its tunnel and tests from memory.
#pragma once

#include "firmware/sfs/SpimemInfo.h"

class ISfsFlashReader {
public:
    virtual ~ISfsFlashReader() = default;
    // length bytes at the flash's byte address; any status but 0 ends the scan with it.
    virtual QvAudioHidDevStatus ReadFlash(DWORD address, BYTE* buffer, DWORD length) = 0;
    // Called once both headers are read: the device closes its tunnel here.
    virtual void HeadersRead() {}
};

// The state into info (when given, and only on success). 54 when neither header block holds
// "SFSE", when the active header's partition range is reversed or lies past its SFS size, or when
// the block that closes the populated area has length 0 or ends past the SFS size; the reader's
// failure as it came; 49 when the active header is of no known layout.
QvAudioHidDevStatus ScanSpimemInfo(ISfsFlashReader& flash, QvAudioHidDevSpimemInfo* info);
