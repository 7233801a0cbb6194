// The I2C pass-through of the Velm branch: bytes to and from a chip on the codec's I2C bus.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"

class IQvAudioHidDevI2C : public IQvAudioBase {
public:
    // The two option bits every later transfer's count byte carries (0x80, 0x40).
    virtual QvAudioHidDevStatus I2CConfigure(DWORD flag80, DWORD flag40) = 0;
    // 1 to 32 bytes at a register of the chip at deviceAddress (7-bit).
    virtual QvAudioHidDevStatus I2CWrite(BYTE deviceAddress, WORD reg, const BYTE* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus I2CRead(BYTE deviceAddress, WORD reg, BYTE* buffer, DWORD count) = 0;
    virtual QvAudioHidDevStatus I2CReadByte(BYTE deviceAddress, WORD reg, BYTE* value) = 0;
    virtual QvAudioHidDevStatus I2CWriteByte(BYTE deviceAddress, WORD reg, BYTE value) = 0;
};
