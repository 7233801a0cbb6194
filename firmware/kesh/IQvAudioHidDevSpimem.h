// The Kesh's SPI flash as the host reaches it through firmware commands: a tunnel opened with a
// buffer size, reads and writes in command-sized pieces, 4096-byte block erase and write,
// protection, the size by flash id and the SFS state of the flash.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"
#include "firmware/sfs/SpimemInfo.h"
#include "firmware/transport/QvAudioHidDevTransferResult.h"

class IQvAudioHidDevSpimem : public IQvAudioBase {
public:
    virtual QvAudioHidDevStatus SpimemOpen(DWORD* bufferSize, DWORD step) = 0;
    virtual QvAudioHidDevStatus SpimemClose() = 0;
    virtual QvAudioHidDevStatus SpimemRead(DWORD address, DWORD maximum, BYTE* buffer, DWORD length,
                                           QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus SpimemWrite(DWORD address, DWORD maximum, const BYTE* buffer, DWORD length,
                                            QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus SpimemWriteBlock(DWORD block, const BYTE* buffer, DWORD size,
                                                 QvAudioHidDevTransferResult* result) = 0;
    virtual QvAudioHidDevStatus SpimemEraseBlock(DWORD block) = 0;
    virtual QvAudioHidDevStatus SpimemProtect(DWORD flag) = 0;
    // Bytes, or -1 for a flash id outside the table.
    virtual LONGLONG SpimemSize() = 0;
    virtual QvAudioHidDevStatus SpimemInfo(QvAudioHidDevSpimemInfo* info) = 0;
};

#define QV_IID_SPIMEM "IQvAudioHidDevSpimem"
